#pragma once

#include "Interaction.h"

#include <QTextStream>

namespace vardo {

// The command line's voice: messages go to standard error so that standard
// output carries only results; questions take the answer given by --yes or
// --no, and No when neither was given.
class TerminalInteraction : public Interaction {
public:
    TerminalInteraction(QTextStream& err, std::optional<bool> answer)
        : m_err(err), m_answer(answer) {}

    void inform(const QString& text) override { m_err << text << Qt::endl; }
    void warn(const QString& text) override { m_err << text << Qt::endl; }
    void error(const QString& text) override { m_err << text << Qt::endl; }
    bool confirm(const QString& text, Buttons buttons = Buttons::YesNo) override;
    std::optional<QString> askText(const QString& prompt, const QString& initial = {}) override;
    void progress(const QString&, int, int) override {}
    void busy(bool) override {}

private:
    QTextStream& m_err;
    std::optional<bool> m_answer;
};

}  // namespace vardo
