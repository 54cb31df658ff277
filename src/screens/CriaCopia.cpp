/*
 * Builds two dialogs: one writes a backup into a chosen folder, the other restores the database
 * from a chosen backup file. Both have a path box with a browse button, a progress group and two
 * buttons, and the action button is enabled only while the path names an existing folder or file.
 * The action disables the dialog, runs with a BarraProgresso over pbProgresso and laMensagem,
 * enables the dialog again and clears the progress display. The dialog is accepted only on
 * success; after a failure it stays open for another try.
 */
#include "CriaCopia.h"

#include "Progresso.h"
#include "Session.h"
#include "transmit/CopiaSeguranca.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vardo {

namespace {

// The file or folder box: the text and a button that opens the chooser.
QLineEdit* PathBox(QWidget* parent, QVBoxLayout* layout, const QString& caption,
                   const QString& name, QToolButton** browse) {
    layout->addWidget(new QLabel(caption, parent));
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // The edit takes the stretch, so the browse button keeps its natural width.
    row->addWidget(edit, 1);
    *browse = new QToolButton(parent);
    (*browse)->setText(QStringLiteral("..."));
    row->addWidget(*browse);
    layout->addLayout(row);
    // The browse button is handed back through browse because each caller connects it to its own
    // chooser slot.
    return edit;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Runs after every export or import, whether it worked or not, so the next try starts with an
// empty bar and no message.
void Clear(QProgressBar* bar, QLabel* label) {
    bar->setValue(0);
    label->clear();
}

}  // namespace

TfmCriaCopia::TfmCriaCopia(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmCriaCopia"));
    setWindowTitle(QStringLiteral("VARDO - Criar Cópia de Segurança"));
    auto* layout = new QVBoxLayout(this);
    QToolButton* browse = nullptr;
    deDestino = PathBox(this, layout, QStringLiteral(" Pasta de destino"),
                        QStringLiteral("deDestino"), &browse);
    // GrupoProgresso fills pbProgresso and laMensagem, which exportar later hands to
    // BarraProgresso.
    layout->addWidget(GrupoProgresso(this, &pbProgresso, &laMensagem));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbExportar = Button(this, QStringLiteral("bbExportar"), QStringLiteral("&Exportar"));
    bbCancelar = Button(this, QStringLiteral("bbCancelar"), QStringLiteral("&Cancelar"));
    bbExportar->setDefault(true);
    buttons->addWidget(bbExportar);
    buttons->addWidget(bbCancelar);
    layout->addLayout(buttons);

    // Copias/ is where backups go unless the user says otherwise.
    const QString copias = session.home().copias();
    // Creating the folder, and any missing parents, means the preset names an existing folder, so
    // Exportar is enabled from the start.
    QDir().mkpath(copias);
    deDestino->setText(QDir::toNativeSeparators(copias));

    connect(deDestino, &QLineEdit::textChanged, this, &TfmCriaCopia::updateButtons);
    connect(browse, &QToolButton::clicked, this, &TfmCriaCopia::chooseFolder);
    connect(bbExportar, &QPushButton::clicked, this, &TfmCriaCopia::exportar);
    connect(bbCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The preset text was set before textChanged was connected, so the first enabled state is set
    // here.
    updateButtons();
}

void TfmCriaCopia::updateButtons() {
    const QString folder = deDestino->text().trimmed();
    // A path to a file, or to a folder that does not exist yet, leaves Exportar disabled.
    bbExportar->setEnabled(!folder.isEmpty() && QFileInfo(folder).isDir());
}

void TfmCriaCopia::chooseFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Pasta de destino da cópia de segurança"),
        deDestino->text().trimmed());
    // A cancelled chooser returns an empty string and the box keeps its text; a chosen folder goes
    // through textChanged, which updates the button.
    if (!chosen.isEmpty()) deDestino->setText(QDir::toNativeSeparators(chosen));
}

void TfmCriaCopia::exportar() {
    if (!bbExportar->isEnabled()) return;
    // Disabling the whole dialog stops edits of the path and a second click while the backup runs.
    setEnabled(false);
    BarraProgresso bar(m_session.ui(), pbProgresso, laMensagem);
    // The path goes back to '/' separators before it is used; an empty result means nothing was
    // written, so the dialog stays open.
    m_written =
        FazCopiaSeguranca(m_session, QDir::fromNativeSeparators(deDestino->text().trimmed()), &bar);
    setEnabled(true);
    Clear(pbProgresso, laMensagem);
    if (!m_written.isEmpty()) accept();
}

TfmRestCopia::TfmRestCopia(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmRestCopia"));
    setWindowTitle(QStringLiteral("VARDO - Restauração de cópia de segurança"));
    auto* layout = new QVBoxLayout(this);
    QToolButton* browse = nullptr;
    feOrigem = PathBox(this, layout, QStringLiteral(" Cópia de segurança a restaurar"),
                       QStringLiteral("feOrigem"), &browse);
    layout->addWidget(GrupoProgresso(this, &pbProgresso, &laMensagem));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbImportar = Button(this, QStringLiteral("bbImportar"), QStringLiteral("&Importar"));
    BitBtn1 = Button(this, QStringLiteral("BitBtn1"), QStringLiteral("&Sair"));
    bbImportar->setDefault(true);
    buttons->addWidget(bbImportar);
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);

    // Nothing is created here, and the preset is a folder, so Importar stays disabled until a file
    // is chosen.
    feOrigem->setText(QDir::toNativeSeparators(session.home().copias()));

    connect(feOrigem, &QLineEdit::textChanged, this, &TfmRestCopia::updateButtons);
    connect(browse, &QToolButton::clicked, this, &TfmRestCopia::chooseFile);
    connect(bbImportar, &QPushButton::clicked, this, &TfmRestCopia::importar);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    updateButtons();
}

void TfmRestCopia::updateButtons() {
    // TiraAspas is applied here as in importar, so the button and the restore test the same path.
    const QString file = TiraAspas(feOrigem->text());
    bbImportar->setEnabled(!file.isEmpty() && QFileInfo(file).isFile());
}

void TfmRestCopia::chooseFile() {
    QString start = TiraAspas(feOrigem->text());
    // When the box holds a file, or a path that does not exist, the chooser opens in the folder
    // that contains it.
    if (!QFileInfo(start).isDir()) start = QFileInfo(start).absolutePath();
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Cópia de segurança a restaurar"), start,
                                     QStringLiteral("Cópias de segurança (*.bkp);;Todos (*)"));
    if (!chosen.isEmpty()) feOrigem->setText(QDir::toNativeSeparators(chosen));
}

void TfmRestCopia::importar() {
    if (!bbImportar->isEnabled()) return;
    setEnabled(false);
    BarraProgresso bar(m_session.ui(), pbProgresso, laMensagem);
    const Restauracao r =
        RestauraCopia(m_session, QDir::fromNativeSeparators(TiraAspas(feOrigem->text())), &bar);
    setEnabled(true);
    Clear(pbProgresso, laMensagem);
    // Restaurada and Recarga both count as a restore; any other result leaves the dialog open and
    // replaced() false.
    if (r == Restauracao::Restaurada || r == Restauracao::Recarga) {
        m_replaced = true;
        accept();
    }
}

}  // namespace vardo
