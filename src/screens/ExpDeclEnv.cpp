/*
 * Builds the dialog that exports sent declarations: a registration search, a grid of the receipts
 * found, a destination folder and a progress group. localizar() loads the receipts of the typed
 * registration into m_recibos and redraws the grid in the same order, so a grid row index is also
 * an index into m_recibos. exportar() relies on that to turn the selected rows into receipts. A
 * single BarraProgresso, made in the constructor and owned by m_formUi, serves every export. When
 * the session already has a current declarant, its receipts are listed on opening without the
 * empty-list message.
 */
#include "ExpDeclEnv.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Progresso.h"
#include "Session.h"
#include "rules/Competencia.h"
#include "rules/FieldHandlers.h"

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
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vardo {

TfmExpDeclEnv::TfmExpDeclEnv(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmExpDeclEnv"));
    setWindowTitle(QStringLiteral("VARDO - Exportação de Declarações Enviadas"));
    auto* layout = new QVBoxLayout(this);

    auto* search = new QGridLayout;
    search->addWidget(new QLabel(QStringLiteral("Localizar Inscrição:"), this), 0, 0);
    edInscricao = new QLineEdit(this);
    edInscricao->setObjectName(QStringLiteral("edInscricao"));
    // Allows up to eight digits only. An empty text is also valid, so localizar() has to handle
    // it.
    edInscricao->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), this));
    search->addWidget(edInscricao, 0, 1);
    bbLocalizar = new QPushButton(QStringLiteral("Localizar inscrição"), this);
    bbLocalizar->setObjectName(QStringLiteral("bbLocalizar"));
    search->addWidget(bbLocalizar, 0, 2);
    search->addWidget(new QLabel(QStringLiteral("Localizar Nome:"), this), 1, 0);
    edNome = new QLineEdit(this);
    edNome->setObjectName(QStringLiteral("edNome"));
    search->addWidget(edNome, 1, 1, 1, 2);
    search->setColumnStretch(1, 1);
    layout->addLayout(search);

    auto* grid = new QGroupBox(QStringLiteral("Recibos de Entrega"), this);
    auto* gridLayout = new QVBoxLayout(grid);
    // Five columns, matching the five cells localizar() builds for each receipt.
    dbgdRecibos = new QTableWidget(0, 5, grid);
    dbgdRecibos->setObjectName(QStringLiteral("dbgdRecibos"));
    dbgdRecibos->setHorizontalHeaderLabels(
        {QStringLiteral("Inscr. Mun."), QStringLiteral("Razão Social / Nome"),
         QStringLiteral("Tipo"), QStringLiteral("Compet"), QStringLiteral("Seq")});
    dbgdRecibos->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgdRecibos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dbgdRecibos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgdRecibos->verticalHeader()->hide();
    dbgdRecibos->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    dbgdRecibos->setMinimumHeight(180);
    gridLayout->addWidget(dbgdRecibos);
    layout->addWidget(grid, 1);

    auto* folder = new QGroupBox(QStringLiteral(" Salvar arquivos em "), this);
    auto* folderLayout = new QHBoxLayout(folder);
    edPasta = new QLineEdit(folder);
    edPasta->setObjectName(QStringLiteral("edPasta"));
    auto* browse = new QToolButton(folder);
    browse->setText(QStringLiteral("..."));
    folderLayout->addWidget(edPasta, 1);
    folderLayout->addWidget(browse);
    layout->addWidget(folder);

    layout->addWidget(GrupoProgresso(this, &pbProgresso, &laMensagem));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbExportar = new QPushButton(QStringLiteral("&Exportar"), this);
    bbExportar->setObjectName(QStringLiteral("bbExportar"));
    bbCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    bbCancelar->setObjectName(QStringLiteral("bbCancelar"));
    buttons->addWidget(bbExportar);
    buttons->addWidget(bbCancelar);
    layout->addLayout(buttons);
    // Exportar stays off until a search returns at least one receipt.
    bbExportar->setEnabled(false);

    // Created after GrupoProgresso has set pbProgresso and laMensagem, which it needs.
    m_formUi = std::make_unique<BarraProgresso>(m_session.ui(), pbProgresso, laMensagem);
    // Both connections go through lambdas so that localizar() runs with avisaVazia left at true.
    // Connected directly, clicked's bool argument would be passed as avisaVazia.
    connect(bbLocalizar, &QPushButton::clicked, this, [this] { localizar(); });
    connect(edInscricao, &QLineEdit::returnPressed, this, [this] { localizar(); });
    // The name box only says the registration box no longer applies.
    connect(edNome, &QLineEdit::textEdited, edInscricao, &QLineEdit::clear);
    // editingFinished fires on Enter or when the box loses focus.
    connect(edPasta, &QLineEdit::editingFinished, this, &TfmExpDeclEnv::completaPasta);
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QString(), edPasta->text());
        if (chosen.isEmpty()) return;
        edPasta->setText(QDir::toNativeSeparators(chosen));
        // Called explicitly because setText does not emit editingFinished.
        completaPasta();
    });
    connect(bbExportar, &QPushButton::clicked, this, &TfmExpDeclEnv::exportar);
    connect(bbCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The declarant chosen in the window has its sent declarations listed at
    // once; only a search the user asks for says that none was found.
    if (m_session.currentDeclarant() > 0) {
        edInscricao->setText(QString::number(m_session.currentDeclarant()));
        localizar(false);
    }
    resize(680, 460);
}

// Defined here, where BarraProgresso is a complete type, so that the unique_ptr can delete it.
TfmExpDeclEnv::~TfmExpDeclEnv() = default;

void TfmExpDeclEnv::localizar(bool avisaVazia) {
    const QString text = edInscricao->text().trimmed();
    // An empty registration only warns and moves focus back. m_recibos and the grid keep what they
    // held.
    if (text.isEmpty()) {
        m_session.ui().warn(QString::fromUtf8(kInformeInscricao));
        edInscricao->setFocus();
        return;
    }
    try {
        // The validator allows digits only, so toInt() reads the whole number. After a DbError the
        // list is emptied, so the grid clears, Exportar turns off, and the empty-list message
        // follows whenever avisaVazia is true.
        m_recibos = LoadRecibosEnviados(m_session.db(), text.toInt());
    } catch (const DbError& e) {
        m_recibos.clear();
        m_session.ui().error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    // clearContents deletes the old items, and setRowCount then sizes the grid to the new list.
    dbgdRecibos->clearContents();
    dbgdRecibos->setRowCount(int(m_recibos.size()));
    for (int r = 0; r < int(m_recibos.size()); ++r) {
        const ReciboEnviado& rec = m_recibos[size_t(r)];
        const ChaveRecibo& k = rec.chave;
        // Cells are listed in column order. The competence is passed to CompetPorExtenso as an
        // int.
        const QStringList cells = {InscMunGetText(k.inscMun), rec.nome, TipoReciboTexto(k.tipo),
                                   CompetPorExtenso(int(k.compet)), QString::number(k.seq)};
        for (int c = 0; c < cells.size(); ++c)
            dbgdRecibos->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    bbExportar->setEnabled(!m_recibos.empty());
    if (m_recibos.empty() && avisaVazia) m_session.ui().inform(QString::fromUtf8(kNenhumaEnviada));
}

void TfmExpDeclEnv::completaPasta() {
    const QString text = edPasta->text().trimmed();
    // Adds the platform separator unless the text is empty or already ends in either slash. For
    // example, "/tmp/saida" becomes "/tmp/saida/" where the separator is '/'.
    if (text.isEmpty() || text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')))
        return;
    edPasta->setText(text + QDir::separator());
}

void TfmExpDeclEnv::exportar() {
    std::vector<ReciboEnviado> marcados;
    // Selected rows are mapped back to m_recibos by index, and any row beyond the list is dropped.
    // An empty selection still calls the export, with an empty vector.
    for (const QModelIndex& i : dbgdRecibos->selectionModel()->selectedRows())
        if (i.row() >= 0 && i.row() < int(m_recibos.size()))
            marcados.push_back(m_recibos[size_t(i.row())]);
    setEnabled(false);
    // The folder text is given '/' separators before it is passed on.
    ExportaDeclaracaoEnviada(m_session.db(), m_session.home(), *m_formUi, marcados,
                             QDir::fromNativeSeparators(edPasta->text()));
    // The form is re-enabled and the progress cleared after each export, and the dialog stays open
    // for further exports.
    setEnabled(true);
    laMensagem->clear();
    pbProgresso->setValue(0);
}

}  // namespace vardo
