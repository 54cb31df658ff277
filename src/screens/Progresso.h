#pragma once

#include "Interaction.h"

#include <QPointer>

class QGroupBox;
class QLabel;
class QProgressBar;
class QProgressDialog;
class QWidget;

namespace vardo {

// Passes every message and question on to the program's own Interaction and
// keeps the progress for itself: the long operations report their steps
// ("Exportando tabela %s", ...) through it to a bar the user watches. An
// empty label with a maximum of 0 clears the bar.
class ProgressoRepassado : public Interaction {
public:
    explicit ProgressoRepassado(Interaction& inner) : m_inner(inner) {}
    void inform(const QString& text) override { m_inner.inform(text); }
    void warn(const QString& text) override { m_inner.warn(text); }
    void error(const QString& text) override { m_inner.error(text); }
    bool confirm(const QString& text, Buttons buttons = Buttons::YesNo) override {
        return m_inner.confirm(text, buttons);
    }
    std::optional<QString> askText(const QString& prompt, const QString& initial = {}) override {
        return m_inner.askText(prompt, initial);
    }
    void busy(bool on) override { m_inner.busy(on); }

private:
    Interaction& m_inner;
};

// The progress group of a form: its bar and the label under it.
class BarraProgresso : public ProgressoRepassado {
public:
    BarraProgresso(Interaction& inner, QProgressBar* bar, QLabel* label);
    void progress(const QString& label, int value, int max) override;

private:
    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_label;
};

// The " Progresso " group of a form: its bar (pbProgresso) over its label
// (laMensagem), which the form passes to a BarraProgresso.
QGroupBox* GrupoProgresso(QWidget* parent, QProgressBar** bar, QLabel** label);

// A progress dialog over the window while long work runs without a form of
// its own (the reorganization); it shows at the first step and goes when the
// work clears its progress.
class DialogoProgresso : public ProgressoRepassado {
public:
    DialogoProgresso(Interaction& inner, QWidget* parent, const QString& title);
    ~DialogoProgresso() override;
    void progress(const QString& label, int value, int max) override;

private:
    QWidget* m_parent;
    QString m_title;
    QProgressDialog* m_dialog = nullptr;
};

}  // namespace vardo
