/*
 * Runs the estimate request page: activity radio buttons filled from the "ATIVIDADEREGEST"
 * selection list, an information grid, the monthly revenue field with its estimated tax, and the
 * price table and footer grids. chooseActivity commits pending typing, clears the page and, when
 * EscolheAtividadeRegEst accepts, load opens four datasets (PedEst, InfRegEst and ValRegEst twice,
 * as table and footer), each with its rules attached, and wraps three of them in models for the
 * grids. m_tipoAtiv of 0 means no activity: enableInputs reads it and m_inscMun to enable the
 * inputs, and commitPending, leave and excluir return at once. clearActivity undoes load in the
 * reverse order, views first.
 */
#include "PaginaPedEst.h"

#include "DatasetModel.h"
#include "EntryTableView.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "db/Dataset.h"
#include "declaration/PedidoEstimativa.h"
#include "rules/FormatFloat.h"
#include "rules/InfRegEstRules.h"
#include "rules/PedEstRules.h"
#include "rules/ValRegEstRules.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vardo {

namespace {

const char* const kAvisoPedEst =
    "Atenção! Esta proposta será analisada pelo fisco. O regime de estimativa somente será "
    "aplicado após a comunicação, pela Secretaria Municipal da Fazenda, da aprovação deste "
    "pedido.";

EntryTableView* MakeGrid(QWidget* parent, const char* name) {
    auto* v = new EntryTableView(parent);
    v->setObjectName(QLatin1String(name));
    v->verticalHeader()->hide();
    v->horizontalHeader()->setStretchLastSection(true);
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    return v;
}

}  // namespace

PaginaPedEst::PaginaPedEst(Session& session, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_session(session), m_ui(ui) {
    setObjectName(QStringLiteral("tsPedEst"));
    auto* layout = new QVBoxLayout(this);

    rgAtividade = new QGroupBox(QStringLiteral(" Atividade "), this);
    rgAtividade->setObjectName(QStringLiteral("rgAtividade"));
    // The group's layout is made here, and fillActivities gets it back with a static_cast, so it
    // has to stay a QGridLayout.
    new QGridLayout(rgAtividade);
    m_atividades = new QButtonGroup(this);
    // May add no buttons when the selection lists are not read yet; setDeclarant tries again.
    fillActivities();
    connect(m_atividades, &QButtonGroup::idClicked, this, &PaginaPedEst::chooseActivity);
    layout->addWidget(rgAtividade);

    dbgInfRegEst = MakeGrid(this, "dbgInfRegEst");
    layout->addWidget(dbgInfRegEst);

    auto* form = new QFormLayout;
    edValRecEst = new QLineEdit(this);
    edValRecEst->setObjectName(QStringLiteral("edValRecEst"));
    connect(edValRecEst, &QLineEdit::editingFinished, this, &PaginaPedEst::applyRevenue);
    form->addRow(QStringLiteral("Receita mensal estimada:"), edValRecEst);
    laImpEst = new QLabel(this);
    laImpEst->setObjectName(QStringLiteral("laImpEst"));
    form->addRow(QStringLiteral("Imposto estimado:"), laImpEst);
    layout->addLayout(form);

    dbgValRegEst = MakeGrid(this, "dbgValRegEst");
    layout->addWidget(dbgValRegEst);
    dbgRodape = MakeGrid(this, "dbgRodape");
    dbgRodape->hide();
    layout->addWidget(dbgRodape);

    auto* aviso = new QLabel(QString::fromUtf8(kAvisoPedEst), this);
    aviso->setObjectName(QStringLiteral("laAviso"));
    aviso->setWordWrap(true);
    layout->addWidget(aviso);

    auto* buttons = m_buttons = new QHBoxLayout;
    bbIncluir = new QPushButton(QStringLiteral("&Incluir"), this);
    bbIncluir->setObjectName(QStringLiteral("bbIncluir"));
    // The row is appended inside attempt, which tells the user of a refusal; the grid moves onto
    // the new row only when the append succeeded.
    connect(bbIncluir, &QPushButton::clicked, this, [this] {
        if (!m_tabelaModel) return;
        if (m_tabelaModel->attempt([this] { m_tabela->append(); }))
            m_tabelaModel->moveOnto(dbgValRegEst, m_tabela->current());
    });
    buttons->addWidget(bbIncluir);
    bbExcluir = new QPushButton(QStringLiteral("&Excluir"), this);
    bbExcluir->setObjectName(QStringLiteral("bbExcluir"));
    connect(bbExcluir, &QPushButton::clicked, this, &PaginaPedEst::excluir);
    buttons->addWidget(bbExcluir);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Runs with m_inscMun and m_tipoAtiv still 0, so the page starts with the activity group and
    // every input disabled.
    enableInputs();
}

PaginaPedEst::~PaginaPedEst() {
    // The views let go of the models before the datasets under them go.
    for (QTableView* v : {dbgInfRegEst, dbgValRegEst, dbgRodape}) v->setModel(nullptr);
}

void PaginaPedEst::fillActivities() {
    // The window is built before the program has read its selection lists,
    // and a table update may bring them later: the activities come when
    // there are some to show.
    if (!m_atividades->buttons().isEmpty()) return;
    // The group is filled only once: with any button present the early return above skips this.
    auto* radios = static_cast<QGridLayout*>(rgAtividade->layout());
    QStringList codes, texts;
    m_session.lists().GetList(QStringLiteral("ATIVIDADEREGEST"), &codes, &texts);
    for (int i = 0; i < codes.size(); ++i) {
        auto* rb = new QRadioButton(texts[i], rgAtividade);
        rb->setObjectName(QStringLiteral("rbAtividade%1").arg(codes[i]));
        // The button id is the numeric code, which idClicked hands to chooseActivity as the new
        // m_tipoAtiv.
        m_atividades->addButton(rb, codes[i].toInt());
        // Buttons fill columns of five: with i = 7 the button goes to row 2, column 1.
        radios->addWidget(rb, i % 5, i / 5);
    }
}

void PaginaPedEst::setDeclarant(int inscMun) {
    fillActivities();
    m_inscMun = inscMun;
    clearActivity();
}

void PaginaPedEst::clearActivity() {
    // Views let go of their models first, then the models go, then the datasets; the rules objects
    // stay until load replaces them.
    for (QTableView* v : {dbgInfRegEst, dbgValRegEst, dbgRodape}) v->setModel(nullptr);
    m_infModel.reset();
    m_tabelaModel.reset();
    m_rodapeModel.reset();
    m_pedEst.reset();
    m_infRegEst.reset();
    m_tabela.reset();
    m_rodape.reset();
    m_tipoAtiv = 0;
    // Unchecking a button of an exclusive group needs the group let go of.
    m_atividades->setExclusive(false);
    for (QAbstractButton* b : m_atividades->buttons()) b->setChecked(false);
    m_atividades->setExclusive(true);
    edValRecEst->clear();
    laImpEst->clear();
    dbgRodape->hide();
    enableInputs();
}

void PaginaPedEst::enableInputs() {
    const bool chosen = m_tipoAtiv != 0;
    rgAtividade->setEnabled(m_inscMun != 0);
    dbgInfRegEst->setEnabled(chosen);
    edValRecEst->setEnabled(chosen);
    // Without captions the activity has no price table to fill.
    dbgValRegEst->setEnabled(chosen && !CabecalhoRegEst(m_session.lists(), m_tipoAtiv).isEmpty());
    dbgRodape->setEnabled(chosen);
    bbIncluir->setVisible(IncluiLinhasRegEst(m_tipoAtiv));
    bbIncluir->setEnabled(chosen);
    bbExcluir->setEnabled(chosen);
}

void PaginaPedEst::chooseActivity(int tipoAtiv) {
    // Clicking the activity already chosen changes nothing.
    if (tipoAtiv == m_tipoAtiv) return;
    if (!commitPending()) {
        // The refused row keeps the page on the activity it belongs to.
        if (QAbstractButton* b = m_atividades->button(m_tipoAtiv)) b->setChecked(true);
        return;
    }
    // Cleared before the question, so when EscolheAtividadeRegEst declines the page is left with
    // no activity and no button checked.
    clearActivity();
    Database& db = m_session.db();
    try {
        if (!EscolheAtividadeRegEst(db, m_ui, m_session.lists(), m_inscMun, tipoAtiv)) return;
        // Set before load, which passes it to every rules object and to CabecalhoRegEst.
        m_tipoAtiv = tipoAtiv;
        load();
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, db.params().databaseName));
        // A failure part way through load may leave some datasets open; clearing drops them all.
        clearActivity();
        return;
    }
    // The clicked button is checked again because clearActivity unchecked every button.
    if (QAbstractButton* b = m_atividades->button(tipoAtiv)) b->setChecked(true);
    enableInputs();
}

void PaginaPedEst::load() {
    Database& db = m_session.db();
    m_pedEst = std::make_unique<Dataset>(db, QStringLiteral("PedEst"));
    m_pedEstRules = std::make_unique<PedEstRules>(m_inscMun, m_tipoAtiv);
    // Each of the four datasets follows the same order: dataset, rules, attach, open.
    m_pedEstRules->attach(*m_pedEst);
    m_pedEst->open();

    m_infRegEst = std::make_unique<Dataset>(db, QStringLiteral("InfRegEst"));
    m_infRules = std::make_unique<InfRegEstRules>(m_inscMun, m_tipoAtiv);
    m_infRules->attach(*m_infRegEst);
    m_infRegEst->open();
    m_infModel = std::make_unique<DatasetModel>(
        *m_infRegEst,
        std::vector<DatasetModel::Column>{
            {.field = QStringLiteral("ireDesc"),
             .caption = QStringLiteral("Item"),
             .readOnly = true},
            {.field = QStringLiteral("ireValor"), .caption = QStringLiteral("Valor")}},
        m_ui);
    dbgInfRegEst->setModel(m_infModel.get());

    const QStringList cab = CabecalhoRegEst(m_session.lists(), m_tipoAtiv);
    // A lambda so each model gets its own column list; table and footer share the captions of cab,
    // and value() gives an empty caption where fewer than four exist. vreDesc is typed only where
    // rows may be added, vreValTot only where the total is typed.
    auto priceColumns = [&] {
        return std::vector<DatasetModel::Column>{
            {.field = QStringLiteral("vreDesc"),
             .caption = cab.value(0),
             .readOnly = !IncluiLinhasRegEst(m_tipoAtiv)},
            {.field = QStringLiteral("vreQuant"), .caption = cab.value(1)},
            {.field = QStringLiteral("vreValUnit"), .caption = cab.value(2)},
            {.field = QStringLiteral("vreValTot"),
             .caption = cab.value(3),
             .readOnly = !TotalDigitadoRegEst(m_tipoAtiv)}};
    };
    m_tabela = std::make_unique<Dataset>(db, QStringLiteral("ValRegEst"));
    m_tabelaRules = std::make_unique<ValRegEstRules>(m_inscMun, m_tipoAtiv, TipoRegEst::Tabela);
    m_tabelaRules->attach(*m_tabela);
    m_tabela->open();
    m_tabelaModel = std::make_unique<DatasetModel>(*m_tabela, priceColumns(), m_ui);
    dbgValRegEst->setModel(m_tabelaModel.get());

    // A second dataset on the same ValRegEst table, told apart from the first by the TipoRegEst
    // its rules are given.
    m_rodape = std::make_unique<Dataset>(db, QStringLiteral("ValRegEst"));
    m_rodapeRules = std::make_unique<ValRegEstRules>(m_inscMun, m_tipoAtiv, TipoRegEst::Rodape);
    m_rodapeRules->attach(*m_rodape);
    m_rodape->open();
    m_rodapeModel = std::make_unique<DatasetModel>(*m_rodape, priceColumns(), m_ui);
    dbgRodape->setModel(m_rodapeModel.get());
    // The footer grid shows only when it has rows.
    dbgRodape->setVisible(m_rodape->rowCount() > 0);

    for (QTableView* v : {dbgInfRegEst, dbgValRegEst, dbgRodape}) v->resizeColumnsToContents();
    showRevenue();
}

void PaginaPedEst::showRevenue() {
    // The request's first row holds the revenue; with no row, the field and tax keep what they
    // show.
    if (!m_pedEst || m_pedEst->rowCount() == 0) return;
    m_pedEst->setCurrent(0);
    edValRecEst->setText(m_pedEst->text(QStringLiteral("pdeValRecEst")));
    const QVariant v = m_pedEst->value(QStringLiteral("pdeValRecEst"));
    // The tax is worked out from the stored value, not the text typed; a null revenue shows no
    // tax.
    laImpEst->setText(v.isNull()
                          ? QString()
                          : FormatFloat(QStringLiteral("#,0.00"),
                                        ImpostoPedidoEstimativa(m_session.db(), v.toDouble())));
}

void PaginaPedEst::applyRevenue() {
    if (!m_pedEst || m_pedEst->rowCount() == 0) return;
    m_pedEst->setCurrent(0);
    // Unchanged text is not posted, so editingFinished firing on every loss of focus posts nothing
    // new.
    if (edValRecEst->text() == m_pedEst->text(QStringLiteral("pdeValRecEst"))) return;
    try {
        m_pedEst->setText(QStringLiteral("pdeValRecEst"), edValRecEst->text());
        m_pedEst->post();
        showRevenue();
    } catch (const Rejection& r) {
        // On a refusal or database error the edit is cancelled but the field keeps the user's
        // text, so the next commitPending tries to store it again.
        m_pedEst->cancel();
        m_ui.error(r.message());
    } catch (const DbError& e) {
        m_pedEst->cancel();
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
}

bool PaginaPedEst::commitPending() {
    if (m_tipoAtiv == 0) return true;
    // applyRevenue tells its own failure and returns nothing, so a refused revenue does not stop
    // this commit.
    applyRevenue();
    // A cell still being typed goes into its row first.
    for (EntryTableView* v : {dbgInfRegEst, dbgValRegEst, dbgRodape})
        if (!v->commitEditor()) return false;
    // Models are posted in order and the first refusal, told by attempt, returns false with the
    // later ones still unposted.
    for (DatasetModel* m : {m_infModel.get(), m_tabelaModel.get(), m_rodapeModel.get()})
        if (m && m->dataset().isEditing() && !m->attempt([m] { m->dataset().post(); }))
            return false;
    return true;
}

bool PaginaPedEst::leave() {
    if (m_tipoAtiv == 0) return true;
    if (!commitPending()) return false;
    try {
        // The remittance question comes only after the typing is stored; a database error is told,
        // yet the page still clears and leave returns true.
        PerguntaRemessaPedido(m_session.db(), m_ui, m_inscMun, m_tipoAtiv);
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    clearActivity();
    return true;
}

void PaginaPedEst::excluir() {
    if (m_tipoAtiv == 0) return;
    const int tipoAtiv = m_tipoAtiv;
    // What is being typed goes with the rest; no row is posted after the deletion.
    for (Dataset* ds : {m_pedEst.get(), m_infRegEst.get(), m_tabela.get(), m_rodape.get()})
        if (ds && ds->isEditing()) ds->cancel();
    try {
        // The page is cleared only when the deletion was confirmed; declining keeps the activity,
        // but its pending typing is already cancelled.
        if (ExcluiPedidoEstimativa(m_session.db(), m_ui, m_inscMun, tipoAtiv)) clearActivity();
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
}

}  // namespace vardo
