/*
 * A dialog that takes a path, typed or picked with the browse button, and on Importar hands it to
 * ImportaDeclaracaoEnviada with a progress-bar wrapper. The import calls back once it is about to
 * write. That callback marks the run and then calls the hook from setAntesDeGravar. After the call
 * the form is enabled again and the progress is reset. The dialog is accepted only when the
 * callback ran.
 */
#include "ImportaDeclEnv.h"

#include "Progresso.h"
#include "Session.h"
#include "io/DeclaracaoEnviada.h"

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vardo {

TfmImportaDeclEnv::TfmImportaDeclEnv(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmImportaDeclEnv"));
    setWindowTitle(QStringLiteral("VARDO - Importação de Declarações Enviadas"));
    auto* layout = new QVBoxLayout(this);

    auto* file = new QGroupBox(QStringLiteral("Arquivo de Declaração"), this);
    auto* fileLayout = new QHBoxLayout(file);
    edArquivo = new QLineEdit(file);
    edArquivo->setObjectName(QStringLiteral("edArquivo"));
    auto* browse = new QToolButton(file);
    browse->setText(QStringLiteral("..."));
    fileLayout->addWidget(edArquivo, 1);
    fileLayout->addWidget(browse);
    layout->addWidget(file);

    layout->addWidget(GrupoProgresso(this, &pbProgresso, &laMensagem));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbImportar = new QPushButton(QStringLiteral("&Importar"), this);
    bbImportar->setObjectName(QStringLiteral("bbImportar"));
    bbImportar->setDefault(true);
    bbCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    bbCancelar->setObjectName(QStringLiteral("bbCancelar"));
    buttons->addWidget(bbImportar);
    buttons->addWidget(bbCancelar);
    layout->addLayout(buttons);

    // Built after GrupoProgresso has set pbProgresso and laMensagem, which the wrapper is given.
    m_formUi = std::make_unique<BarraProgresso>(m_session.ui(), pbProgresso, laMensagem);
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getOpenFileName(this, QString(), edArquivo->text(),
                                         QStringLiteral("Dec files (*M*.zip);;All files (*.*)"));
        // A cancelled dialog returns an empty string and leaves the box as it was. The path is
        // shown with native separators and converted back in importar.
        if (!chosen.isEmpty()) edArquivo->setText(QDir::toNativeSeparators(chosen));
    });
    connect(bbImportar, &QPushButton::clicked, this, &TfmImportaDeclEnv::importar);
    connect(bbCancelar, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(520);
}

TfmImportaDeclEnv::~TfmImportaDeclEnv() = default;

void TfmImportaDeclEnv::importar() {
    bool ran = false;
    // The whole form is disabled while the import runs, so neither button can be pressed again
    // midway.
    setEnabled(false);
    ImportaDeclaracaoEnviada(m_session.db(), m_session.home(), *m_formUi,
                             QDir::fromNativeSeparators(edArquivo->text()), [&] {
                                 ran = true;
                                 if (m_antesDeGravar) m_antesDeGravar();
                             });
    setEnabled(true);
    laMensagem->clear();
    pbProgresso->setValue(0);
    if (ran) accept();
}

}  // namespace vardo
