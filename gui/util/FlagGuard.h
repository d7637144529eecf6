#pragma once

namespace GUI::Util {

// Sets a flag for as long as it lives and then puts the previous value back, so a fill that runs
// inside another fill does not end the outer one's guard early. Pages use it to make their edit
// handlers ignore what the page itself writes into its widgets.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_previous; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

} // namespace GUI::Util
