/*
 * Shows the NFSE values tab of a declaration. The left side holds read-only totals; the right side
 * holds the deduction kind and its boxes, the payment choices and two buttons. When the tab is
 * first shown, enter loads the values through EntraValoresNFSE, fills the widgets and keeps that
 * screen in m_gravada as the saved baseline. Leaving an amount box or clicking cbPagoSIAF
 * recomputes the totals, and a successful fetch or save reloads through enter. m_filling marks
 * changes made by the code and m_running marks a request in progress; both keep those moments from
 * being treated as user input.
 */
#include "DclMensServTomNFSE.h"

#include "QuadroAviso.h"

#include "Clock.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vardo {

TfrDclMensServTomNFSE::TfrDclMensServTomNFSE(Session& session, Interaction& ui,
                                             const DeclarationKey& key, bool editable,
                                             QWidget* parent)
    : QWidget(parent), m_session(session), m_ui(ui), m_key(key), m_editable(editable) {
    setObjectName(QStringLiteral("TfrDclMensServTomNFSE"));
    auto* layout = new QHBoxLayout(this);

    auto* totals = new QGroupBox(QStringLiteral(" Valores da NFSE "), this);
    auto* form = new QFormLayout(totals);
    // Adds a captioned row to the totals form; captions are UTF-8 literals.
    auto row = [&](const char* caption, QLineEdit* edit) {
        form->addRow(QString::fromUtf8(caption), edit);
    };
    // Totals are read-only and get their text only from fill and recompute.
    row("Valor Total de Serviços Prestados:", edValServPrest = shownAmount("edValServPrest"));
    row("Valor Total Tributado no Município:", edValTributMun = shownAmount("edValTributMun"));
    row("Valor Deduções:", edDeducoes = shownAmount("edDeducoes"));
    row("Valor Desconto Incondicional:", edDescIncond = shownAmount("edDescIncond"));
    row("VARDO Retido por Substituto:", edIssRetido = shownAmount("edIssRetido"));
    row("VARDO Responsabilidade Própria Total:", edProprioTotal = shownAmount("edProprioTotal"));
    row("VARDO Responsabilidade Própria a recolher:",
        edIssRespPropria = shownAmount("edIssRespPropria"));
    row("VARDO Retido de Terceiros:", edIssRetidoTerc = shownAmount("edIssRetidoTerc"));
    layout->addWidget(totals, 1);

    auto* right = new QVBoxLayout;
    auto* deductions = new QGroupBox(QStringLiteral(" Outras deduções "), this);
    deductions->setObjectName(QStringLiteral("gbDeducoes"));
    auto* dl = new QGridLayout(deductions);
    rbSemDeducoes = new QRadioButton(QStringLiteral("Sem outras deduções"), deductions);
    rbSemDeducoes->setObjectName(QStringLiteral("rbSemDeducoes"));
    rbPlanoSaude = new QRadioButton(QStringLiteral("Planos de saúde"), deductions);
    rbPlanoSaude->setObjectName(QStringLiteral("rbPlanoSaude"));
    rbSalaoBeleza =
        new QRadioButton(QStringLiteral("Salões de beleza, barbearias, ..."), deductions);
    rbSalaoBeleza->setObjectName(QStringLiteral("rbSalaoBeleza"));
    // Each radio spans both grid columns; rows 4 to 7 below hold a label and its box side by side.
    dl->addWidget(rbSemDeducoes, 0, 0, 1, 2);
    dl->addWidget(rbPlanoSaude, 1, 0, 1, 2);
    dl->addWidget(rbSalaoBeleza, 2, 0, 1, 2);
    laReferencia = new QLabel(deductions);
    laReferencia->setObjectName(QStringLiteral("laReferencia"));
    dl->addWidget(laReferencia, 3, 0, 1, 2);
    // Puts a caption and its typed amount box on one grid line and makes the box the label's
    // buddy.
    auto box = [&](const char* name, const char* caption, QLabel** label, int line) {
        *label = new QLabel(QString::fromUtf8(caption), deductions);
        QLineEdit* e = typedAmount(name);
        (*label)->setBuddy(e);
        dl->addWidget(*label, line, 0);
        dl->addWidget(e, line, 1);
        return e;
    };
    edRepasseMedico = box("edRepasseMedico", "Repasse para médicos:", &laRepasseMedico, 4);
    edRepasseHosp =
        box("edRepasseHosp", "Repasse para hospitais, clínicas, laboratórios:", &laRepasseHosp, 5);
    edMateriais = box("edMateriais", "Materiais aplicados:", &laMateriais, 6);
    edAutonomos = box("edAutonomos", "Repasse para autônomos:", &laAutonomos, 7);
    // Row 8 takes the spare height, so the boxes stay at the top.
    dl->setRowStretch(8, 1);
    right->addWidget(deductions, 1);

    auto* pay = new QFormLayout;
    cbPagoSIAF = new QCheckBox(QStringLiteral("Pago através do SIAFI"), this);
    cbPagoSIAF->setObjectName(QStringLiteral("cbPagoSIAF"));
    pay->addRow(cbPagoSIAF);
    pay->addRow(QStringLiteral("VARDO a recolher (próprio + terceiros):"),
                edIssRecolher = shownAmount("edIssRecolher"));
    edValorGuia = typedAmount("edValorGuia");
    pay->addRow(QStringLiteral("Valor a ser considerado na guia de pagamento:"), edValorGuia);
    edJustificativa = new QLineEdit(this);
    edJustificativa->setObjectName(QStringLiteral("edJustificativa"));
    // The justification accepts at most 60 characters.
    edJustificativa->setMaxLength(60);
    pay->addRow(QStringLiteral("Justificativa:"), edJustificativa);
    right->addLayout(pay);

    auto* buttons = new QHBoxLayout;
    bbBuscarValores =
        new QPushButton(QStringLiteral("Buscar Valores na Base de Dados da NFSE"), this);
    bbBuscarValores->setObjectName(QStringLiteral("bbBuscarValores"));
    bbGravarValores = new QPushButton(QStringLiteral("Gravar Valores"), this);
    bbGravarValores->setObjectName(QStringLiteral("bbGravarValores"));
    buttons->addWidget(bbBuscarValores);
    buttons->addWidget(bbGravarValores);
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    // The keyboard goes through what the user may change, in reading order.
    setTabOrder(rbSemDeducoes, rbPlanoSaude);
    setTabOrder(rbPlanoSaude, rbSalaoBeleza);
    setTabOrder(rbSalaoBeleza, edRepasseMedico);
    setTabOrder(edRepasseMedico, edRepasseHosp);
    setTabOrder(edRepasseHosp, edMateriais);
    setTabOrder(edMateriais, edAutonomos);
    setTabOrder(edAutonomos, cbPagoSIAF);
    setTabOrder(cbPagoSIAF, edValorGuia);
    setTabOrder(edValorGuia, edJustificativa);
    setTabOrder(edJustificativa, bbBuscarValores);
    setTabOrder(bbBuscarValores, bbGravarValores);

    // Only the button being switched on reacts, because toggled(false) on the other is ignored;
    // each switch calls chooseDeduction once.
    for (auto [rb, kind] : {std::pair{rbSemDeducoes, DeducaoNFSE::Nenhuma},
                            std::pair{rbPlanoSaude, DeducaoNFSE::PlanoSaude},
                            std::pair{rbSalaoBeleza, DeducaoNFSE::SalaoBeleza}})
        connect(rb, &QRadioButton::toggled, this, [this, kind = kind](bool on) {
            if (on) chooseDeduction(kind);
        });
    // clicked fires only on a user click, so fill setting the box programmatically does not
    // recompute.
    connect(cbPagoSIAF, &QCheckBox::clicked, this, [this] { recompute(); });
    connect(bbBuscarValores, &QPushButton::clicked, this, [this] { buscarValores(); });
    connect(bbGravarValores, &QPushButton::clicked, this, [this] { gravarValores(); });

    // In a view-only declaration every input and both buttons are disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{
             rbSemDeducoes, rbPlanoSaude, rbSalaoBeleza, edRepasseMedico, edRepasseHosp,
             edMateriais, edAutonomos, cbPagoSIAF, edValorGuia, edJustificativa, bbBuscarValores,
             bbGravarValores})
        w->setEnabled(m_editable);
    // Focus given to the tab goes to the first radio button, or to the first total when nothing
    // may be changed.
    setFocusProxy(m_editable ? static_cast<QWidget*>(rbSemDeducoes) : edValServPrest);
    showDeductionBoxes();
}

QLineEdit* TfrDclMensServTomNFSE::shownAmount(const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    // Kept out of Tab navigation, like the tab order above, which lists only what may change.
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    return e;
}

QLineEdit* TfrDclMensServTomNFSE::typedAmount(const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setAlignment(Qt::AlignRight);
    // The filter strips the dots on focus in and recomputes or reformats on focus out; see
    // eventFilter.
    e->installEventFilter(this);
    return e;
}

void TfrDclMensServTomNFSE::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show loads; m_entered also tells commitPending whether there is a loaded
    // baseline to compare.
    if (m_entered) return;
    m_entered = true;
    // After the tab is on screen: entering may ask the server and show messages.
    QTimer::singleShot(0, this, [this] { enter(); });
}

// Amount boxes lose their thousands dots while typed in and are recomputed
// and shown formatted when left.
bool TfrDclMensServTomNFSE::eventFilter(QObject* watched, QEvent* event) {
    // qobject_cast gives null for anything that is not a line edit, so only the typed amount boxes
    // react.
    auto* e = qobject_cast<QLineEdit*>(watched);
    if (e && event->type() == QEvent::FocusIn) {
        QString t = e->text();
        e->setText(t.remove(QLatin1Char('.')));
    } else if (e && event->type() == QEvent::FocusOut && !m_filling && !m_running) {
        if (e == edValorGuia) {
            // The guide value is reformatted only, never recomputed; text LeValorNFSE cannot read
            // stays as typed.
            if (const auto v = LeValorNFSE(e->text())) e->setText(FormataValorNFSE(*v));
        } else {
            recompute();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrDclMensServTomNFSE::enter() {
    m_entered = true;
    EntradaNFSE e;
    try {
        // After a database error the message is shown and the widgets and m_gravada keep what they
        // held.
        e = EntraValoresNFSE(m_session.db(), m_ui, m_key, m_editable, Clock::today());
    } catch (const DbError& x) {
        m_ui.error(DatabaseErrorText(x, m_session.db().params().databaseName));
        return;
    }
    fill(e.tela);
    // This loaded screen is the baseline that commitPending compares against.
    m_gravada = e.tela;
    // When the load asks for it, values are fetched at once, and that fetch may save and reload
    // again.
    if (e.buscar) buscarValores();
}

namespace {
// What the user may change on the tab, compared as the values they stand
// for (an amount shows with or without its thousands dots).
bool MesmosValores(const TelaNFSE& a, const TelaNFSE& b) {
    // Text LeValorNFSE cannot read counts as -1, so two such texts compare equal; the computed
    // totals are not compared.
    auto amount = [](const QString& t) { return LeValorNFSE(t).value_or(-1.0); };
    return a.deducao == b.deducao && a.pagoSiaf == b.pagoSiaf &&
           a.justificativa.trimmed() == b.justificativa.trimmed() &&
           amount(a.repasseMedico) == amount(b.repasseMedico) &&
           amount(a.repasseHosp) == amount(b.repasseHosp) &&
           amount(a.materiais) == amount(b.materiais) &&
           amount(a.autonomos) == amount(b.autonomos) && amount(a.valorGuia) == amount(b.valorGuia);
}
}  // namespace

bool TfrDclMensServTomNFSE::commitPending() {
    // There is nothing to ask when the tab cannot change, was never loaded, has a request running,
    // or matches the baseline; true lets the caller go on.
    if (!m_editable || !m_entered || m_running || MesmosValores(typed(), m_gravada)) return true;
    if (!m_ui.confirm(QStringLiteral("Os valores informados em \"Valores de NFSE\" ainda não "
                                     "foram gravados. Deseja gravá-los?"))) {
        // Declining puts the saved values back on screen and still lets the caller go on.
        fill(m_gravada);
        return true;
    }
    // A refused save returns false, so the caller can stay on the tab.
    return gravarValores();
}

void TfrDclMensServTomNFSE::fill(const TelaNFSE& t) {
    // While m_filling is set, the radio toggles fired below skip chooseDeduction's value work, and
    // recompute does nothing.
    m_filling = true;
    // m_tela keeps the loaded totals, which typed() copies and overlays with what the boxes hold.
    m_tela = t;
    edValServPrest->setText(FormataValorNFSE(t.valServPrest));
    edValTributMun->setText(FormataValorNFSE(t.valTributMun));
    edDeducoes->setText(FormataValorNFSE(t.deducoes));
    edDescIncond->setText(FormataValorNFSE(t.descIncond));
    edIssRetido->setText(FormataValorNFSE(t.issRetido));
    edProprioTotal->setText(FormataValorNFSE(t.proprioTotal));
    edIssRespPropria->setText(FormataValorNFSE(t.issRespPropria));
    edIssRetidoTerc->setText(FormataValorNFSE(t.issRetidoTerc));
    edIssRecolher->setText(FormataValorNFSE(t.issRecolher));
    (t.deducao == DeducaoNFSE::PlanoSaude    ? rbPlanoSaude
     : t.deducao == DeducaoNFSE::SalaoBeleza ? rbSalaoBeleza
                                             : rbSemDeducoes)
        ->setChecked(true);
    edRepasseMedico->setText(t.repasseMedico);
    edRepasseHosp->setText(t.repasseHosp);
    edMateriais->setText(t.materiais);
    edAutonomos->setText(t.autonomos);
    cbPagoSIAF->setChecked(t.pagoSiaf);
    edValorGuia->setText(t.valorGuia);
    edJustificativa->setText(t.justificativa);
    showDeductionBoxes();
    m_filling = false;
}

TelaNFSE TfrDclMensServTomNFSE::typed() const {
    // Starting from m_tela carries the totals over; only the fields the user may change are read
    // from the widgets.
    TelaNFSE t = m_tela;
    t.deducao = rbPlanoSaude->isChecked()    ? DeducaoNFSE::PlanoSaude
                : rbSalaoBeleza->isChecked() ? DeducaoNFSE::SalaoBeleza
                                             : DeducaoNFSE::Nenhuma;
    t.repasseMedico = edRepasseMedico->text();
    t.repasseHosp = edRepasseHosp->text();
    t.materiais = edMateriais->text();
    t.autonomos = edAutonomos->text();
    t.pagoSiaf = cbPagoSIAF->isChecked();
    t.valorGuia = edValorGuia->text();
    t.justificativa = edJustificativa->text();
    return t;
}

void TfrDclMensServTomNFSE::chooseDeduction(DeducaoNFSE kind) {
    // The boxes follow the radio even while filling; only the value change is skipped.
    showDeductionBoxes();
    if (m_filling) return;
    TelaNFSE t = typed();
    // EscolheDeducaoNFSE adjusts t for the new kind; only the materials and self-employed boxes
    // are written back before the recompute.
    EscolheDeducaoNFSE(t, kind);
    m_filling = true;
    edMateriais->setText(t.materiais);
    edAutonomos->setText(t.autonomos);
    m_filling = false;
    recompute();
}

void TfrDclMensServTomNFSE::showDeductionBoxes() {
    const bool saude = rbPlanoSaude->isChecked();
    const bool salao = rbSalaoBeleza->isChecked();
    laReferencia->setText(saude   ? QStringLiteral("Referente a itens 4.22 e 4.23 da lista")
                          : salao ? QStringLiteral("Referente a itens 6.01 e 6.02 da lista")
                                  : QString());
    // The health-plan boxes show only for Planos de saúde and the other two only for salões; with
    // no deduction all four are hidden.
    for (QWidget* w :
         {static_cast<QWidget*>(laRepasseMedico), static_cast<QWidget*>(edRepasseMedico),
          static_cast<QWidget*>(laRepasseHosp), static_cast<QWidget*>(edRepasseHosp)})
        w->setVisible(saude);
    for (QWidget* w : {static_cast<QWidget*>(laMateriais), static_cast<QWidget*>(edMateriais),
                       static_cast<QWidget*>(laAutonomos), static_cast<QWidget*>(edAutonomos)})
        w->setVisible(salao);
}

void TfrDclMensServTomNFSE::recompute() {
    if (m_filling || !m_editable) return;
    TelaNFSE t = typed();
    try {
        const CampoNFSE bad =
            RecalculaNFSE(m_session.db(), m_ui, m_key.compet, TemAdmPub(m_session.db(), m_key), t);
        // When RecalculaNFSE names a field it could not accept, focus goes there and the screen
        // keeps its previous totals.
        if (bad != CampoNFSE::Nenhum) {
            focus(bad);
            return;
        }
    } catch (const DbError& x) {
        m_ui.error(DatabaseErrorText(x, m_session.db().params().databaseName));
        return;
    }
    // The deduction boxes show formatted, except the one being typed in.
    for (auto* e : {edRepasseMedico, edRepasseHosp, edMateriais, edAutonomos})
        if (!e->hasFocus() && !e->text().trimmed().isEmpty())
            if (const auto v = LeValorNFSE(e->text())) e->setText(FormataValorNFSE(*v));
    // m_tela takes the new totals only after a recompute that succeeded.
    m_tela = t;
    // These writes are made by the code, so m_filling keeps them from counting as user input.
    m_filling = true;
    edIssRespPropria->setText(FormataValorNFSE(t.issRespPropria));
    edProprioTotal->setText(FormataValorNFSE(t.proprioTotal));
    edIssRecolher->setText(FormataValorNFSE(t.issRecolher));
    // RecalculaNFSE fills t in place, and the guide value is written back along with the totals.
    edValorGuia->setText(t.valorGuia);
    m_filling = false;
}

void TfrDclMensServTomNFSE::focus(CampoNFSE campo) {
    // A field without a box of its own maps to null, and no box gets the focus.
    QLineEdit* e = campo == CampoNFSE::RepasseMedico ? edRepasseMedico
                   : campo == CampoNFSE::RepasseHosp ? edRepasseHosp
                   : campo == CampoNFSE::Materiais   ? edMateriais
                   : campo == CampoNFSE::Autonomos   ? edAutonomos
                   : campo == CampoNFSE::ValorGuia   ? edValorGuia
                                                     : nullptr;
    // A hidden box, belonging to a deduction that is not chosen, is never focused.
    if (e && e->isVisible()) e->setFocus();
}

void TfrDclMensServTomNFSE::setRunning(bool running) {
    // m_running also stops the focus filter's recompute and commitPending while a request runs.
    m_running = running;
    bbBuscarValores->setEnabled(m_editable && !running);
    bbGravarValores->setEnabled(m_editable && !running);
}

void TfrDclMensServTomNFSE::buscarValores() {
    // The request lets the window repaint while it waits: a second click must not start another.
    if (m_running || !m_editable) return;
    setRunning(true);
    BuscaNFSE r;
    try {
        r = BuscarValores(m_session.db(), m_session.home(), m_session.settings(), m_ui, m_key,
                          typed());
    } catch (const DbError& x) {
        m_ui.error(DatabaseErrorText(x, m_session.db().params().databaseName));
    }
    // The buttons come back before the notice board opens or the tab reloads.
    setRunning(false);
    if (r.busca.aviso) {
        TfmQuadroAviso board(m_session.home(), this);
        board.exec();
    }
    // A fetch that saved values reloads the tab, which also resets the baseline.
    if (r.gravado) enter();
}

bool TfrDclMensServTomNFSE::gravarValores() {
    // Returning false tells commitPending's caller that nothing was saved.
    if (m_running || !m_editable) return false;
    setRunning(true);
    GravacaoNFSE g;
    try {
        g = GravarValores(m_session.db(), m_ui, m_key, typed());
    } catch (const DbError& x) {
        m_ui.error(DatabaseErrorText(x, m_session.db().params().databaseName));
    }
    setRunning(false);
    // On success enter reloads from the database and resets the baseline; otherwise the field
    // named in g.foco gets the focus.
    if (g.gravado)
        enter();
    else
        focus(g.foco);
    return g.gravado;
}

}  // namespace vardo
