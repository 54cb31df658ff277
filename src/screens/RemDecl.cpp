/*
 * A form that sends declarations out. The constructor builds the source and delivery choices, the
 * grid of declarations ready for today, the progress group and the buttons, then calls reload.
 * send() gathers the choices into a PedidoRemessa and runs ExecutaRemessa through m_formUi.
 * m_formUi sends messages to the window's Interaction and progress to the form's bar. While the
 * run lasts, m_running makes reject() ignore every way of closing. After a run that started, the
 * form reloads, clears its progress, keeps the notice flag and accepts.
 */
#include "RemDecl.h"

#include "Progresso.h"

#include "Clock.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "rules/FieldHandlers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vardo {

// The run speaks through the window's own voice, except for its progress,
// which goes to the form's bar and label.
namespace {
// Makes the "..." button that sits beside a path field to browse for a file or folder.
QToolButton* Browse(const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QStringLiteral("..."));
    return b;
}
}  // namespace

TfmRemDecl::TfmRemDecl(Session& session, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_session(session), m_ui(ui) {
    setObjectName(QStringLiteral("TfmRemDecl"));
    setWindowTitle(QStringLiteral("VARDO - Remessa da Declaração"));
    auto* layout = new QVBoxLayout(this);

    auto* source = new QGroupBox(QStringLiteral(" Origem das Declarações "), this);
    source->setObjectName(QStringLiteral("rgOrigem"));
    auto* sourceLayout = new QGridLayout(source);
    rbBanco = new QRadioButton(QStringLiteral("Banco de Dados do Sistema"), source);
    rbBanco->setObjectName(QStringLiteral("rbBanco"));
    // The form starts on the database as source and the Internet as delivery. The updateEnabled()
    // call at the end of the constructor then disables both path fields to match.
    rbBanco->setChecked(true);
    rbArqOrigem = new QRadioButton(QStringLiteral("Arquivo"), source);
    rbArqOrigem->setObjectName(QStringLiteral("rbArqOrigem"));
    feOrigem = new QLineEdit(source);
    feOrigem->setObjectName(QStringLiteral("feOrigem"));
    sbOrigem = Browse("sbOrigem", source);
    sourceLayout->addWidget(rbBanco, 0, 0, 1, 3);
    sourceLayout->addWidget(rbArqOrigem, 1, 0);
    sourceLayout->addWidget(feOrigem, 1, 1);
    sourceLayout->addWidget(sbOrigem, 1, 2);
    sourceLayout->setColumnStretch(1, 1);

    auto* destination = new QGroupBox(QStringLiteral(" Meio de Envio "), this);
    destination->setObjectName(QStringLiteral("rgMeioEnvio"));
    auto* destinationLayout = new QGridLayout(destination);
    rbEnvioInternet = new QRadioButton(QStringLiteral("Internet"), destination);
    rbEnvioInternet->setObjectName(QStringLiteral("rbEnvioInternet"));
    rbEnvioInternet->setChecked(true);
    rbEnvioArq = new QRadioButton(QStringLiteral("Arquivo"), destination);
    rbEnvioArq->setObjectName(QStringLiteral("rbEnvioArq"));
    deDestino = new QLineEdit(destination);
    deDestino->setObjectName(QStringLiteral("deDestino"));
    sbDestino = Browse("sbDestino", destination);
    destinationLayout->addWidget(rbEnvioInternet, 0, 0, 1, 3);
    destinationLayout->addWidget(rbEnvioArq, 1, 0);
    destinationLayout->addWidget(deDestino, 1, 1);
    destinationLayout->addWidget(sbDestino, 1, 2);
    destinationLayout->setColumnStretch(1, 1);

    auto* choices = new QHBoxLayout;
    choices->addWidget(source, 1);
    choices->addWidget(destination, 1);
    layout->addLayout(choices);

    // The five columns here match, in order, the cells that reload() writes into each row.
    dbgdDeclNOVO = new QTableWidget(0, 5, this);
    dbgdDeclNOVO->setObjectName(QStringLiteral("dbgdDeclNOVO"));
    dbgdDeclNOVO->setHorizontalHeaderLabels(
        {QStringLiteral("Insc. Municipal"), QStringLiteral("Declaração"), QStringLiteral("Tipo"),
         QStringLiteral("Razão Social / Nome"), QStringLiteral("Compet")});
    dbgdDeclNOVO->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection lets Shift and Ctrl pick several rows, as the hint below tells the user.
    dbgdDeclNOVO->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dbgdDeclNOVO->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgdDeclNOVO->verticalHeader()->hide();
    dbgdDeclNOVO->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    dbgdDeclNOVO->setMinimumHeight(200);
    layout->addWidget(dbgdDeclNOVO, 1);
    auto* hint = new QLabel(
        QStringLiteral("Para selecionar uma ou mais declarações para o envio, mantenha "
                       "pressionada a\ntecla SHIFT ou a tecla CTRL e marque todas as declarações "
                       "que deseja enviar."),
        this);
    hint->setObjectName(QStringLiteral("laInstrucao"));
    layout->addWidget(hint);

    layout->addWidget(GrupoProgresso(this, &pbProgresso, &laMensagem));

    auto* buttons = new QHBoxLayout;
    bbEnviarNOVO = new QPushButton(QStringLiteral("&Enviar"), this);
    bbEnviarNOVO->setObjectName(QStringLiteral("bbEnviarNOVO"));
    bbEnviarNOVO->setDefault(true);
    bbCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    bbCancelar->setObjectName(QStringLiteral("bbCancelar"));
    buttons->addStretch();
    buttons->addWidget(bbEnviarNOVO);
    buttons->addWidget(bbCancelar);
    layout->addLayout(buttons);

    // Must follow GrupoProgresso, which is the call that fills pbProgresso and laMensagem; before
    // it, both pointers are unset.
    m_formUi = std::make_unique<BarraProgresso>(ui, pbProgresso, laMensagem);
    // Only the "Arquivo" buttons are connected. Within each group, checking either button toggles
    // this one on or off, and toggled fires both ways, so one connection per group catches every
    // change.
    connect(rbArqOrigem, &QRadioButton::toggled, this, &TfmRemDecl::updateEnabled);
    connect(rbEnvioArq, &QRadioButton::toggled, this, &TfmRemDecl::updateEnabled);
    connect(sbOrigem, &QToolButton::clicked, this, &TfmRemDecl::chooseSource);
    connect(sbDestino, &QToolButton::clicked, this, &TfmRemDecl::chooseDestination);
    connect(bbEnviarNOVO, &QPushButton::clicked, this, &TfmRemDecl::send);
    connect(bbCancelar, &QPushButton::clicked, this, &QDialog::reject);
    updateEnabled();
    resize(760, 480);
    // reload() comes last, once the grid it fills exists.
    reload();
}

TfmRemDecl::~TfmRemDecl() = default;

void TfmRemDecl::reload() {
    try {
        // The list is for today's date. On a database error the list is emptied and the error
        // shown, so the grid shows no rows rather than old ones.
        m_lines = LoadRemittanceList(m_session.db(), Clock::today());
    } catch (const DbError& e) {
        m_lines.clear();
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    // clearContents drops the old items and setRowCount fits the grid to the new list. Row r is
    // always line r of m_lines, which send() relies on.
    dbgdDeclNOVO->clearContents();
    dbgdDeclNOVO->setRowCount(int(m_lines.size()));
    for (int r = 0; r < int(m_lines.size()); ++r) {
        const LinhaRemessa& l = m_lines[size_t(r)];
        const QStringList cells = {InscMunGetText(l.inscMun), l.tipo,
                                   RemittanceTipoText(l, m_session.lists()), l.nome,
                                   RemittanceCompetText(l)};
        for (int c = 0; c < cells.size(); ++c)
            dbgdDeclNOVO->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    dbgdDeclNOVO->resizeColumnsToContents();
    // After the other columns are fitted to their contents, the name column is set again to take
    // the remaining width.
    dbgdDeclNOVO->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // A single declaration ready is the one to send: Enter sends it.
    if (m_lines.size() == 1) dbgdDeclNOVO->selectRow(0);
}

// Each path field and its browse button are usable only while their "Arquivo" choice is checked.
void TfmRemDecl::updateEnabled() {
    feOrigem->setEnabled(rbArqOrigem->isChecked());
    sbOrigem->setEnabled(rbArqOrigem->isChecked());
    deDestino->setEnabled(rbEnvioArq->isChecked());
    sbDestino->setEnabled(rbEnvioArq->isChecked());
}

// The dialog starts at the current text. A cancelled dialog returns an empty string, which leaves
// the field as it was.
void TfmRemDecl::chooseSource() {
    const QString file = QFileDialog::getOpenFileName(this, QString(), feOrigem->text(),
                                                      QStringLiteral("Zip Files (*.zip)"));
    if (!file.isEmpty()) feOrigem->setText(QDir::toNativeSeparators(file));
}

void TfmRemDecl::chooseDestination() {
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), deDestino->text());
    if (!folder.isEmpty()) deDestino->setText(QDir::toNativeSeparators(folder));
}

void TfmRemDecl::send() {
    PedidoRemessa p;
    // Both path fields are copied whatever the radio buttons say; ExecutaRemessa receives the
    // origin and destination choices alongside them.
    p.origem =
        rbArqOrigem->isChecked() ? PedidoRemessa::Origem::Arquivo : PedidoRemessa::Origem::Banco;
    p.arquivoOrigem = feOrigem->text();
    p.destino = rbEnvioArq->isChecked() ? PedidoRemessa::Destino::Arquivo
                                        : PedidoRemessa::Destino::Internet;
    p.pastaDestino = deDestino->text();
    // Only the database source takes grid rows, and any index outside m_lines is skipped. With a
    // file as source, the selection is cleared so the grid does not suggest that its lines are the
    // ones sent.
    if (p.origem == PedidoRemessa::Origem::Banco) {
        // In the order the rows were selected.
        for (const QModelIndex& i : dbgdDeclNOVO->selectionModel()->selectedRows())
            if (i.row() >= 0 && i.row() < int(m_lines.size()))
                p.selecionadas.push_back(m_lines[size_t(i.row())]);
    } else {
        dbgdDeclNOVO->clearSelection();
    }
    // One run at a time: the dialogue lets the window repaint while it waits
    // for the server, so nothing may start another run or close the form.
    m_running = true;
    // With both buttons disabled and m_running set, neither a click nor Escape nor the window's
    // close button can act until ExecutaRemessa returns.
    bbEnviarNOVO->setEnabled(false);
    bbCancelar->setEnabled(false);
    const ResultadoRemessa r =
        ExecutaRemessa(m_session.db(), m_session.home(), m_session.settings(), *m_formUi, p);
    m_running = false;
    bbEnviarNOVO->setEnabled(true);
    bbCancelar->setEnabled(true);
    // The buttons were already restored above, so a refused run leaves the form as the user left
    // it.
    if (!r.iniciada) return;  // refused: nothing was done, the form stays
    // The list is read again after a run that started, and the progress bar and label are reset
    // before the form closes.
    reload();
    laMensagem->clear();
    pbProgresso->setValue(0);
    // Kept so that avisoNovo() can report the new notice after the dialog has closed.
    m_avisoNovo = r.aviso;
    accept();
}

// Cancelar, Escape and the close button all arrive here; while a run is in progress they do
// nothing.
void TfmRemDecl::reject() {
    if (!m_running) QDialog::reject();
}

}  // namespace vardo
