#pragma once

#include <QCoreApplication>
#include <QString>

namespace GUI::Util {

// The texts of a page or dialog laid out as a form. They are catalogued under the form's bare
// name ("LoggingPanel"), as a designer form's would be, not under the class's full name that
// tr() uses. A source names its form once and calls the result like a function.
class FormTexts {
public:
    explicit constexpr FormTexts(const char* form) : m_form(form) {}

    QString operator()(const char* text) const { return QCoreApplication::translate(m_form, text); }

private:
    const char* m_form;
};

} // namespace GUI::Util
