#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace vardo {

// The only way core code speaks to a person. The window answers with message
// boxes, the command line with the terminal, tests with RecordingInteraction.
class Interaction {
public:
    // YesNoWarning: Yes/No under the warning icon with No as the default
    // answer, for a question whose Yes abandons what the user was doing.
    enum class Buttons { YesNo, OkCancel, YesNoWarning };

    virtual ~Interaction() = default;
    virtual void inform(const QString& text) = 0;
    virtual void warn(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    // True for Yes or OK.
    virtual bool confirm(const QString& text, Buttons buttons = Buttons::YesNo) = 0;
    virtual std::optional<QString> askText(const QString& prompt, const QString& initial = {}) = 0;
    virtual void progress(const QString& label, int value, int max) = 0;
    // Wait cursor (and, at start-up, the splash picture) while long work runs.
    virtual void busy(bool on) = 0;
};

// Keeps every message and answers questions from a script, in order. Questions
// beyond the script are answered No / Cancel, as an unattended run would.
class RecordingInteraction : public Interaction {
public:
    struct Entry {
        QString kind;  // "inform", "warn", "error", "confirm", "askText"
        QString text;
        Buttons buttons = Buttons::YesNo;  // of a "confirm"
    };

    void inform(const QString& text) override;
    void warn(const QString& text) override;
    void error(const QString& text) override;
    bool confirm(const QString& text, Buttons buttons = Buttons::YesNo) override;
    std::optional<QString> askText(const QString& prompt, const QString& initial = {}) override;
    void progress(const QString& label, int value, int max) override;
    void busy(bool on) override;

    void answerConfirm(bool yes) { m_confirms.push_back(yes); }
    void answerText(std::optional<QString> text) {
        m_texts.push_back({text.has_value(), text.value_or(QString())});
    }

    const std::vector<Entry>& entries() const { return m_entries; }
    QStringList texts() const;  // every message text in order, questions included
    QStringList texts(const QString& kind) const;
    int busyCount() const { return m_busyCount; }

private:
    std::vector<Entry> m_entries;
    std::deque<bool> m_confirms;
    // (given, text): an optional<QString> here trips GCC 12's maybe-uninitialized at -O2
    std::deque<std::pair<bool, QString>> m_texts;
    int m_busyCount = 0;
};

}  // namespace vardo
