
// Start-up creates the server only when TARVO_UI_TEST reads as the integer 1.
TEST(UiTestServerOnScreen, StartUpCreatesTheServerOnlyForOne)
{
    struct Case {
        const char* value;
        bool listens;
    };
    const Case cases[] = {
        {nullptr, false}, {"", false}, {"0", false}, {"2", false}, {"true", false},
        {"1", true},      {"0x1", true}, {"01", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        ProgramRun program;
        if (c.value)
            program.env().insert("TARVO_UI_TEST", c.value);
        program.env().insert("TARVO_UI_TEST_PORT", QString::number(TestSupport::freeLocalPort()));
        program.env().insert("TARVO_UI_TEST_TOKEN", QString::fromLatin1(TestSupport::kUiTestToken));
        program.env().insert("TARVO_CLOSE_AFTER_MS", "300");
        const RunResult run = program.start();
        EXPECT_EQ(run.exitCode, 0) << run.errorText.toStdString();
        EXPECT_EQ(program.logText().contains("UiTestServer listening on 127.0.0.1:"), c.listens);
    }
}
