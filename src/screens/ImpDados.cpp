/*
 * Builds the data import dialog: three tickable file sources, a choice of field separator, a
 * notice, a progress group, and Importar/Cancelar buttons. updateButtons enables Importar only
 * while at least one ticked source has a non-blank path. importar gathers the ticked paths and
 * runs ImportaDados with two callbacks, one to pick a folder for the error list and one to show
 * progress text. It reports Rejection and DbError through the session's interaction, then unticks
 * every source and accepts the dialog whether or not the run succeeded.
 */
#include "ImpDados.h"

#include "Progresso.h"
#include "Rejection.h"
#include "Session.h"
#include "db/Database.h"
#include "io/ImportaDocumentos.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vardo {

namespace {

// A tick box over its file box and browse button; the box takes input only
// while ticked.
QLineEdit* FileSource(QWidget* parent, QVBoxLayout* layout, const QString& caption,
                      const QString& boxName, const QString& editName, QCheckBox** box) {
    *box = new QCheckBox(caption, parent);
    (*box)->setObjectName(boxName);
    layout->addWidget(*box);
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(editName);
    // The box and the browse button start disabled to match an unticked box, and from then on
    // follow its toggled signal.
    edit->setEnabled(false);
    auto* browse = new QToolButton(parent);
    browse->setText(QStringLiteral("..."));
    browse->setEnabled(false);
    row->addSpacing(20);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    QObject::connect(*box, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    QObject::connect(*box, &QCheckBox::toggled, browse, &QWidget::setEnabled);
    QObject::connect(*box, &QCheckBox::toggled, edit, [edit](bool on) {
        if (on) edit->setFocus();
    });
    // The file dialog opens at whatever is typed. The chosen path is stored with native
    // separators, which importar converts back before use.
    QObject::connect(browse, &QToolButton::clicked, edit, [parent, edit, caption] {
        const QString chosen = QFileDialog::getOpenFileName(
            parent, caption, edit->text().trimmed(),
            QStringLiteral("Arquivos texto (*.txt);;Todos os arquivos (*)"));
        if (!chosen.isEmpty()) edit->setText(QDir::toNativeSeparators(chosen));
    });
    return edit;
}

}  // namespace

TfmImpDados::TfmImpDados(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmImpDados"));
    setWindowTitle(QStringLiteral("VARDO - Importação de Dados"));
    auto* layout = new QVBoxLayout(this);
    fnedEmitidos =
        FileSource(this, layout, QStringLiteral("Documentos fiscais de serviços prestados"),
                   QStringLiteral("cbEmitidos"), QStringLiteral("fnedEmitidos"), &cbEmitidos);
    fnedTomados =
        FileSource(this, layout, QStringLiteral("Documentos fiscais dos serviços tomados"),
                   QStringLiteral("cbTomados"), QStringLiteral("fnedTomados"), &cbTomados);
    fnedPlanoContas = FileSource(this, layout, QStringLiteral("Contas de Receita"),
                                 QStringLiteral("cbPlanoContas"), QStringLiteral("fnedPlanoContas"),
                                 &cbPlanoContas);

    auto* separador = new QGroupBox(QStringLiteral("Tipo de separador"), this);
    separador->setObjectName(QStringLiteral("rgTipoSeparador"));
    auto* sepRow = new QHBoxLayout(separador);
    m_tab = new QRadioButton(QStringLiteral("TAB"), separador);
    // Only m_tab needs a pointer: importar asks whether it is checked, and anything else means
    // '<'.
    m_tab->setChecked(true);
    sepRow->addWidget(m_tab);
    sepRow->addWidget(new QRadioButton(QStringLiteral("<"), separador));
    sepRow->addStretch();
    layout->addWidget(separador);

    auto* aviso = new QLabel(
        QStringLiteral("Serviços prestados ou tomados por meio de Nota Fiscal de Serviços "
                       "Eletrônica (NFSE) não devem constar dos arquivos de importação, exceto "
                       "serviços tomados por órgãos da administração pública. Os valores de NFSE "
                       "pertencem à escrituração NFSE."),
        this);
    aviso->setWordWrap(true);
    layout->addWidget(aviso);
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
    setMinimumWidth(560);

    for (QCheckBox* box : {cbEmitidos, cbTomados, cbPlanoContas})
        connect(box, &QCheckBox::toggled, this, &TfmImpDados::updateButtons);
    for (QLineEdit* edit : {fnedEmitidos, fnedTomados, fnedPlanoContas})
        connect(edit, &QLineEdit::textChanged, this, &TfmImpDados::updateButtons);
    connect(bbImportar, &QPushButton::clicked, this, &TfmImpDados::importar);
    connect(bbCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // Run once so Importar starts disabled, since every box starts unticked.
    updateButtons();
}

void TfmImpDados::updateButtons() {
    bool any = false;
    // A ticked box counts only with non-blank text: a path of just spaces leaves Importar
    // disabled.
    for (const auto& [box, edit] :
         {std::pair{cbEmitidos, fnedEmitidos}, std::pair{cbTomados, fnedTomados},
          std::pair{cbPlanoContas, fnedPlanoContas}})
        any = any || (box->isChecked() && !edit->text().trimmed().isEmpty());
    bbImportar->setEnabled(any);
}

void TfmImpDados::importar() {
    // The run depends on the same condition updateButtons applies, however this slot is reached.
    if (!bbImportar->isEnabled()) return;
    const auto fonte = [](QCheckBox* box, QLineEdit* edit) {
        // An unticked source passes an empty string even when a path is typed in its box.
        return box->isChecked() ? QDir::fromNativeSeparators(edit->text().trimmed()) : QString();
    };
    const FontesDeImportacao fontes{.prestados = fonte(cbEmitidos, fnedEmitidos),
                                    .tomados = fonte(cbTomados, fnedTomados),
                                    .contas = fonte(cbPlanoContas, fnedPlanoContas)};
    const QChar separador = m_tab->isChecked() ? QLatin1Char('\t') : QLatin1Char('<');
    // The whole dialog is disabled during the run, because the message callback processes events
    // and clicks would otherwise reach the dialog's controls.
    setEnabled(false);
    BarraProgresso bar(m_session.ui(), pbProgresso, laMensagem);
    try {
        ImportaDados(
            m_session, fontes, separador,
            [this](const QString& inicio) -> std::optional<QString> {
                // The suggested folder is created before the dialog opens on it. Cancelling gives
                // nullopt to ImportaDados.
                QDir().mkpath(inicio);
                const QString chosen = QFileDialog::getExistingDirectory(
                    this, QStringLiteral("Pasta da lista de erros"), inicio);
                if (chosen.isEmpty()) return std::nullopt;
                return chosen;
            },
            [this](const QString& text) {
                laMensagem->setText(text);
                // Processing events here lets the label repaint while the import is still working.
                QApplication::processEvents();
            },
            &bar);
    } catch (const Rejection& r) {
        // A Rejection's message is shown as it stands. A DbError is shown after a fixed prefix,
        // with the engine's text.
        m_session.ui().error(r.message());
    } catch (const DbError& e) {
        m_session.ui().error(
            QStringLiteral("Erro ao gravar no banco de dados: %1").arg(e.engineText()));
    }
    // Unticking after any outcome disables the file boxes through toggled and Importar through
    // updateButtons, before the dialog closes.
    for (QCheckBox* box : {cbEmitidos, cbTomados, cbPlanoContas}) box->setChecked(false);
    setEnabled(true);
    accept();
}

}  // namespace vardo
