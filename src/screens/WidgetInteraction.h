#pragma once

#include "Interaction.h"

class QWidget;

namespace vardo {

// The window's voice: modal message boxes, an input box, the wait cursor.
class WidgetInteraction : public Interaction {
public:
    explicit WidgetInteraction(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void inform(const QString& text) override;
    void warn(const QString& text) override;
    void error(const QString& text) override;
    bool confirm(const QString& text, Buttons buttons = Buttons::YesNo) override;
    std::optional<QString> askText(const QString& prompt, const QString& initial = {}) override;
    void progress(const QString& label, int value, int max) override;
    void busy(bool on) override;

private:
    QWidget* m_parent;
};

// Qt's own dialog texts ("Sim", "Não", "Cancelar") in Portuguese, from the
// translations installed with Qt. False when they are not installed; the
// dialogs then keep Qt's English buttons.
bool LoadQtTranslations();

}  // namespace vardo
