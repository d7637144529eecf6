/*
 * Helpers that locate the DBC fixture files, parse a file or inline text, and find messages and
 * signals in the result by name. Parse failures are recorded as non-fatal test failures and the
 * helper still returns. A lookup throws std::runtime_error on a missing name rather than returning
 * a wrong element.
 */
#pragma once

#include "TarvoPaths.h"
#include "core/databases/DbcParser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace TestSupport {

// The hand-made DBC files under tests/fixtures/dbc, parsed, and lookups by name into the result.

inline std::string dbcFixture(const std::string& name) { return std::string(TARVO_FIXTURES_DIR) + "/dbc/" + name; }

inline Core::Services::DbcParser parseDbcFixture(const std::string& name) {
    Core::Services::DbcParser parser;
    // EXPECT rather than ASSERT: the parser is returned even after a failure, with lastError shown
    // in the message.
    EXPECT_TRUE(parser.parseFile(dbcFixture(name))) << parser.lastError();
    return parser;
}

inline Core::Services::DbcDatabase parseDbcText(const std::string& text) {
    Core::Services::DbcParser parser;
    EXPECT_TRUE(parser.parseContent(text));
    return parser.database();
}

inline const Core::Services::DbcMessage& dbcMessage(const Core::Services::DbcDatabase& db, const std::string& name) {
    for (const Core::Services::DbcMessage& m : db.messages) {
        if (m.name == name) return m;
    }
    // The returned reference points into db and lives only as long as it does; with duplicate
    // names the first match wins.
    throw std::runtime_error("no message " + name);
}

inline const Core::Services::DbcSignal& dbcSignal(const Core::Services::DbcMessage& m, const std::string& name) {
    for (const Core::Services::DbcSignal& s : m.signals) {
        if (s.name == name) return s;
    }
    throw std::runtime_error("no signal " + name);
}

}  // namespace TestSupport
