/*
 * Implements the scripted test double. Every message and question is appended to m_entries in call
 * order, while confirm and askText take their answers from the front of their own queues.
 */
#include "Interaction.h"

namespace vardo {

void RecordingInteraction::inform(const QString& text) {
    m_entries.push_back({"inform", text});
}
void RecordingInteraction::warn(const QString& text) {
    m_entries.push_back({"warn", text});
}
void RecordingInteraction::error(const QString& text) {
    m_entries.push_back({"error", text});
}

bool RecordingInteraction::confirm(const QString& text, Buttons buttons) {
    m_entries.push_back({"confirm", text, buttons});
    // An exhausted script answers No, as an unattended run would.
    if (m_confirms.empty()) return false;
    const bool yes = m_confirms.front();
    m_confirms.pop_front();
    return yes;
}

std::optional<QString> RecordingInteraction::askText(const QString& prompt, const QString&) {
    m_entries.push_back({"askText", prompt});
    if (m_texts.empty()) return std::nullopt;
    const auto [given, text] = m_texts.front();
    m_texts.pop_front();
    // A scripted entry without a text stands for a cancelled prompt.
    if (!given) return std::nullopt;
    return text;
}

void RecordingInteraction::progress(const QString&, int, int) {}

// Only calls that switch the wait cursor on are counted.
void RecordingInteraction::busy(bool on) {
    if (on) ++m_busyCount;
}

QStringList RecordingInteraction::texts() const {
    QStringList out;
    for (const auto& e : m_entries) out << e.text;
    return out;
}

QStringList RecordingInteraction::texts(const QString& kind) const {
    QStringList out;
    for (const auto& e : m_entries)
        if (e.kind == kind) out << e.text;
    return out;
}

}  // namespace vardo
