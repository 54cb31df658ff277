#pragma once

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QLabel;

namespace vardo {

// The borderless picture shown while the program starts.
class TfmSplash : public QWidget {
    Q_OBJECT
public:
    TfmSplash();

protected:
    void paintEvent(QPaintEvent*) override;
};

// First-run help: the text, "Exibir esta mensagem novamente" and "Entrar".
class TfmAjuda : public QDialog {
    Q_OBJECT
public:
    TfmAjuda(const QString& html, QWidget* parent = nullptr);
    bool showAgain() const;

private:
    QCheckBox* m_again;
};

// The help contents, shipped with the program.
class TfmConteudo : public QDialog {
    Q_OBJECT
public:
    explicit TfmConteudo(QWidget* parent = nullptr);
};

// A small calculator: type an expression, Enter shows the result.
class TfmCalculadora : public QDialog {
    Q_OBJECT
public:
    explicit TfmCalculadora(QWidget* parent = nullptr);

private:
    void evaluate();
    QLineEdit* m_expr;
    QLabel* m_result;
};

class TfmCalendario : public QDialog {
    Q_OBJECT
public:
    explicit TfmCalendario(QWidget* parent = nullptr);
};

class TfmSobre : public QDialog {
    Q_OBJECT
public:
    explicit TfmSobre(QWidget* parent = nullptr);
};

// The help text shown at the first start: ajuda.html in the program folder
// when the installation supplies one, else the text shipped with the program.
QString FirstRunHelpText(const QString& programFolder);

}  // namespace vardo
