/*
 * Holds the six datasets of one declarant's register and answers the form's questions about
 * saving, visible pages and leaving a page. The constructor builds the datasets in kTabelas order,
 * and contrib, dados and gravar all depend on those indexes. abre attaches each dataset's rules
 * from the registry and opens them all. gravar posts the declarant's row first, reopening
 * everything under a newly saved number, then the other pages, then the checks that span rows.
 * Every refusal goes through tenta, which reports it and returns false.
 */
#include "rules/Cadastro.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Rejection.h"
#include "db/Database.h"
#include "entry/RulesRegistry.h"
#include "model/Bookkeeping.h"
#include "rules/CadContribRules.h"
#include "rules/CtaServRules.h"
#include "rules/ListaDeErros.h"
#include "rules/QuadSocRules.h"

namespace vardo {

namespace {

// The position is the dataset's index in m_tables: 0 is the declarant's row and 1 to 5 are the
// pages that dados maps to.
const char* const kTabelas[6] = {"CadContrib", "QuadSoc",  "CtaServ",
                                 "DocFisc",    "ContResp", "CadTomPrest"};

// The authorisation numbers and the types they belong to.
struct Autorizacao {
    int tipo;
    const char* field;
};
// Each authorisation field paired with the bookkeeping type it belongs to. The micro-enterprise
// entry is skipped by the missing-number warning in podeSairDaPasta.
const Autorizacao kAutorizacoes[] = {{TipoEsc::Cupom, "ctrAutCupom"},
                                     {TipoEsc::Isento, "ctrAutImune"},
                                     {TipoEsc::MicEmp, "ctrAutMicEmp"}};

}  // namespace

Cadastro::Cadastro(Database& db, Interaction& ui) : m_db(db), m_ui(ui) {
    for (size_t i = 0; i < m_tables.size(); ++i)
        m_tables[i] = std::make_unique<Dataset>(db, QLatin1String(kTabelas[i]));
}

Cadastro::~Cadastro() = default;

bool Cadastro::tenta(const std::function<void()>& op) {
    // gravar and abre treat a false result as "stop here", with the refusal or failure already
    // reported.
    return TellRefusal(m_ui, op, m_db.params().databaseName);
}

bool Cadastro::abre(int inscMun) {
    // The same rules as every other way in, from the one registry.
    std::vector<std::unique_ptr<DatasetRules>> rules;
    // The new rule objects are all built before m_rules is replaced, so the old rules stay alive
    // until every dataset is attached to its new one.
    for (auto& ds : m_tables)
        rules.push_back(AttachTableRules(QLatin1String(ds->table().name), *ds, m_ui, inscMun));
    m_rules = std::move(rules);
    m_inscMun = inscMun;
    return tenta([&] {
        for (auto& ds : m_tables) ds->open();
        // A new declarant (0) gets its row appended only after every dataset is open.
        if (inscMun == 0) contrib().append();
    });
}

Dataset& Cadastro::dados(PastaCadastro pasta) {
    switch (pasta) {
        case PastaCadastro::Dados:
        case PastaCadastro::Tipos:
            return *m_tables[0];
        case PastaCadastro::QuadSoc:
            return *m_tables[1];
        case PastaCadastro::Contas:
            return *m_tables[2];
        case PastaCadastro::DocFisc:
            return *m_tables[3];
        case PastaCadastro::Resp:
            return *m_tables[4];
        case PastaCadastro::TomPrest:
            return *m_tables[5];
    }
    // Reached only for a value outside the enum; it falls back to the declarant's row.
    return *m_tables[0];
}

std::vector<Dataset*> Cadastro::tabelas() {
    std::vector<Dataset*> all;
    for (auto& ds : m_tables) all.push_back(ds.get());
    return all;
}

bool Cadastro::editando() const {
    for (const auto& ds : m_tables)
        if (ds->isEditing()) return true;
    return false;
}

namespace {
// Whether the declarant's row has the bookkeeping type ticked.
bool TemTipo(const Dataset& contrib, int tipoEsc) {
    // Only "V" counts as ticked; "F", null or any other text does not.
    return contrib.value(QLatin1String(Escrit(tipoEsc).flagColumn)).toString() ==
           QLatin1String("V");
}
}  // namespace

bool Cadastro::temTipo(int tipoEsc) const {
    return TemTipo(contrib(), tipoEsc);
}

bool Cadastro::pastaVisivel(PastaCadastro pasta) const {
    switch (pasta) {
        case PastaCadastro::QuadSoc:
            // The partners page shows for either of the two society types, and the accounts page
            // only for RegEsp.
            return temTipo(TipoEsc::SocProf) || temTipo(TipoEsc::EscrContSN);
        case PastaCadastro::Contas:
            return temTipo(TipoEsc::RegEsp);
        default:
            return true;
    }
}

bool SemPlanoDeContas(const Dataset& contrib) {
    // Only "F" means no chart of accounts, so a null flag reads as having one.
    return contrib.value(QStringLiteral("ctrTemPlCtas")).toString() == QLatin1String("F");
}

void MarcaSemPlanoDeContas(Dataset& contrib, bool semPlano) {
    contrib.setValue(QStringLiteral("ctrTemPlCtas"),
                     semPlano ? QStringLiteral("F") : QStringLiteral("V"));
}

bool SemPlanoDeContasOferecido(const Dataset& contas) {
    // A row being inserted is subtracted from the count. For example, one row in Insert state
    // gives 1 - 1 = 0, so the box is still offered.
    return contas.rowCount() - (contas.state() == Dataset::State::Insert) == 0;
}

bool AutorizacaoHabilitada(const Dataset& contrib, const QString& field) {
    // The field name is compared case-insensitively. A field not in the table is always enabled.
    for (const Autorizacao& a : kAutorizacoes)
        if (field.compare(QLatin1String(a.field), Qt::CaseInsensitive) == 0)
            return TemTipo(contrib, a.tipo);
    return true;
}

bool Cadastro::autorizacaoHabilitada(const QString& field) const {
    return AutorizacaoHabilitada(contrib(), field);
}

void Cadastro::limpaAutorizacoesSemTipo() {
    Dataset& c = contrib();
    // Outside editing nothing is changed. Only non-null numbers are cleared, so a field already
    // empty is not written again.
    if (!c.isEditing()) return;
    for (const Autorizacao& a : kAutorizacoes)
        if (!temTipo(a.tipo) && !c.value(QLatin1String(a.field)).isNull())
            c.setValue(QLatin1String(a.field), QVariant());
}

void VerificaQuadroSocietario(Database& db, int inscMun) {
    // Reads the saved rows, not the datasets, so it is meaningful only after the partners have
    // been posted.
    const bool sociedade =
        db.scalar(QStringLiteral("select ctrEscSocProf from CadContrib where ctrInscMun = %1")
                      .arg(inscMun))
            .toString() == QLatin1String("V");
    // A society with fewer than two QuadSoc rows is refused before the shares are checked.
    if (sociedade &&
        db.scalar(QStringLiteral("select count(*) from QuadSoc where ctrInscMun = %1").arg(inscMun))
                .toInt() < 2)
        Rejeitar(QStringLiteral(
            "A sociedade de profissionais deve conter no mínimo dois sócios ou profissionais "
            "relacionados."));
    CheckSavedPartnerShares(db, inscMun);
}

Cadastro::Gravacao Cadastro::gravar(PastaCadastro atual, bool incluindo) {
    Gravacao g;
    Dataset& c = contrib();
    // Activity codes are checked even when the declarant's row is not being edited.
    if (!tenta([&] { CheckActivityCodes(c); })) return g;
    // The type check runs only when saving from the types page of a declarant already saved.
    // During inclusion the types can still be ticked on later pages.
    if (atual == PastaCadastro::Tipos && !incluindo && !tenta([&] { CheckTipoEscrituracao(c); }))
        return g;
    if (c.isEditing()) {
        if (!tenta([&] { c.post(); })) return g;
        const int insc = c.value(QStringLiteral("ctrInscMun")).toInt();
        // A new declarant: its pages' rows now belong to the number just saved.
        if (insc != m_inscMun && !abre(insc)) return g;
    }
    // The pages are posted in index order and stop at the first refusal; pages posted earlier stay
    // saved.
    for (size_t i = 1; i < m_tables.size(); ++i)
        if (m_tables[i]->isEditing() && !tenta([&] { m_tables[i]->post(); })) return g;
    if (atual == PastaCadastro::QuadSoc) {
        try {
            // On refusal the partners dataset is put back into edit or append. Because
            // podeSairDaPasta refuses to leave a page that is editing, the user must fix the
            // partners first.
            VerificaQuadroSocietario(m_db, m_inscMun);
        } catch (const Rejection& r) {
            // The partners stay open for changes, so the form cannot be left like this.
            Dataset& q = dados(PastaCadastro::QuadSoc);
            tenta([&] {
                if (q.current() >= 0)
                    q.edit();
                else
                    q.append();
            });
            m_ui.error(r.message());
            return g;
        }
    }
    // Editing a declarant's data runs the responsible person's checks too.
    Dataset& resp = dados(PastaCadastro::Resp);
    // Posting the responsible person's row again without changes runs its beforePost checks. On
    // refusal that row is cancelled and mostrar points to its page, yet gravado is still set,
    // since the declarant itself was saved.
    if (!incluindo && atual == PastaCadastro::Dados && resp.rowCount() > 0) {
        const bool ok = tenta([&] {
            resp.edit();
            resp.post();
        });
        if (!ok) {
            resp.cancel();
            g.mostrar = PastaCadastro::Resp;
        }
    }
    g.gravado = true;
    return g;
}

void Cadastro::cancelar() {
    // Cancels every dataset, whether or not it is editing.
    for (auto& ds : m_tables) ds->cancel();
}

bool Cadastro::podeSairDaPasta(PastaCadastro de, bool incluindo) {
    const QString pendente =
        QStringLiteral("Grave ou cancele suas alterações antes de mudar esta pasta.");
    Dataset& c = contrib();
    switch (de) {
        case PastaCadastro::Dados:
            if (c.isEditing()) {
                m_ui.warn(
                    QStringLiteral("Grave ou cancele suas alterações antes de sair da pasta "
                                   "de dados do declarante."));
                return false;
            }
            return true;
        case PastaCadastro::Tipos:
            if (c.isEditing()) {
                m_ui.warn(pendente);
                // Each ticked type whose authorisation number is blank gets its own warning, after
                // the general one. The micro-enterprise number is left out of this warning.
                for (const Autorizacao& a : kAutorizacoes)
                    if (a.tipo != TipoEsc::MicEmp && temTipo(a.tipo) &&
                        c.value(QLatin1String(a.field)).toString().trimmed().isEmpty())
                        m_ui.warn(QStringLiteral("escrituração \"%1\" sem autorização")
                                      .arg(QString::fromUtf8(Escrit(a.tipo).description)));
                return false;
            }
            if (!incluindo) {
                try {
                    CheckTipoEscrituracao(c);
                } catch (const Rejection& r) {
                    m_ui.warn(r.message());
                    return false;
                }
            }
            return true;
        case PastaCadastro::Contas: {
            Dataset& contas = dados(de);
            // The account is checked against the chart only when the declarant keeps one ("V") and
            // a row is current. Control then falls through to the pending-edit check shared with
            // the other pages.
            if (c.value(QStringLiteral("ctrTemPlCtas")).toString() == QLatin1String("V") &&
                contas.current() >= 0) {
                try {
                    ValidaContaDoPlano(m_db, contas);
                } catch (const Rejection& r) {
                    m_ui.error(r.message());
                    return false;
                }
            }
            [[fallthrough]];
        }
        default:
            if (dados(de).isEditing()) {
                m_ui.warn(pendente);
                return false;
            }
            return true;
    }
}

std::optional<PastaCadastro> Cadastro::proximaPastaInclusao(PastaCadastro atual) const {
    using P = PastaCadastro;
    switch (atual) {
        case P::Dados:
            return P::Tipos;
        case P::Tipos:
            // During inclusion the partners page follows only SocProf and the accounts page only
            // RegEsp; otherwise the next page is DocFisc.
            return temTipo(TipoEsc::SocProf)  ? P::QuadSoc
                   : temTipo(TipoEsc::RegEsp) ? P::Contas
                                              : P::DocFisc;
        case P::QuadSoc:
            return temTipo(TipoEsc::RegEsp) ? P::Contas : P::DocFisc;
        case P::Contas:
            return P::DocFisc;
        case P::DocFisc:
            return P::Resp;
        case P::Resp:
            return P::TomPrest;
        case P::TomPrest:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vardo
