#pragma once

#include "db/Dataset.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace vardo {

class Database;
class Interaction;

// The pages of a declarant's register, in the order the form shows them.
enum class PastaCadastro { Dados, Tipos, QuadSoc, Contas, DocFisc, Resp, TomPrest };

// The register of one declarant: its own row (CadContrib) and the rows of
// its pages (partners, accounts, authorised documents, responsible person,
// takers and providers), each dataset with its rules from the registry. What
// saving the register checks, which pages a declarant's types show and
// whether a page may be left are answered here, for the register form and
// for declarant-add alike; the form only draws. Refusals and warnings are
// told through Interaction.
class Cadastro {
public:
    Cadastro(Database& db, Interaction& ui);
    ~Cadastro();

    // Opens the register of a declarant; 0 starts a new one (its row
    // appended). A database failure is told; false then.
    bool abre(int inscMun);
    int inscMun() const { return m_inscMun; }

    Dataset& contrib() { return *m_tables[0]; }
    const Dataset& contrib() const { return *m_tables[0]; }
    // The dataset of a page (Dados and Tipos share the declarant's row).
    Dataset& dados(PastaCadastro pasta);
    // Every dataset, the declarant's row first.
    std::vector<Dataset*> tabelas();
    bool editando() const;

    // Whether the declarant has ticked this bookkeeping type.
    bool temTipo(int tipoEsc) const;
    // The pages shown for the types ticked: partners for professional
    // societies (7, 19), accounts for banks (9); the others always.
    bool pastaVisivel(PastaCadastro pasta) const;
    // The authorisation numbers take input only with their type (coupon 10,
    // immune 12).
    bool autorizacaoHabilitada(const QString& field) const;
    // An authorisation whose type was unticked goes with it.
    void limpaAutorizacoesSemTipo();

    // "&Gravar" on the page `atual`: the activity codes, the types (leaving
    // the types page of a saved declarant), the declarant's row and every
    // page's row being typed, then the partners' rules when on their page,
    // and, for a saved declarant's data, its responsible person's checks.
    // What is refused is told and stays for the user to put right; the page
    // to show (the responsible person's) is returned in `mostrar`.
    struct Gravacao {
        bool gravado = false;
        std::optional<PastaCadastro> mostrar = std::nullopt;
    };
    Gravacao gravar(PastaCadastro atual, bool incluindo);
    void cancelar();

    // Whether the user may leave the page: nothing typed and not saved, a
    // declarant with a type, an account that fits the chart. Told when not.
    bool podeSairDaPasta(PastaCadastro de, bool incluindo);

    // The page an inclusion goes on to after `atual`; none when it ends.
    std::optional<PastaCadastro> proximaPastaInclusao(PastaCadastro atual) const;

private:
    bool tenta(const std::function<void()>& op);

    Database& m_db;
    Interaction& m_ui;
    int m_inscMun = 0;
    std::array<std::unique_ptr<Dataset>, 6>
        m_tables;  // CadContrib, QuadSoc, CtaServ, DocFisc, ContResp, CadTomPrest
    std::vector<std::unique_ptr<DatasetRules>> m_rules;
};

// Whether an authorisation number of the declarant's row takes input: the
// coupon (ctrAutCupom) and immune (ctrAutImune) numbers only with their
// bookkeeping types ticked; any other field always.
bool AutorizacaoHabilitada(const Dataset& contrib, const QString& field);

// "... caso a empresa não possua plano de contas": the box is ticked when the
// declarant keeps no chart of accounts, which its flag ctrTemPlCtas says the
// other way round. Ticking it is offered only while the declarant has no
// saved account (a row being typed does not count yet).
bool SemPlanoDeContas(const Dataset& contrib);
void MarcaSemPlanoDeContas(Dataset& contrib, bool semPlano);
bool SemPlanoDeContasOferecido(const Dataset& contas);

// The checks of a saved register that cross its rows: a professional
// society has at least two partners and the partners' shares add up to no
// more than the whole. Refuses (Rejection).
void VerificaQuadroSocietario(Database& db, int inscMun);

}  // namespace vardo
