#pragma once

#include <QString>

namespace vardo {

// A monthly declaration: declarant, competence (YYYYMM), sequence.
struct DeclarationKey {
    int inscMun = 0;
    int compet = 0;
    int seq = 0;
    // "ctrInscMun = 1 and dcmCompet = 2 and dcmSeq = 3", the columns optionally
    // qualified by an alias ("d." gives "d.ctrInscMun = ..."). Integer keys only.
    QString condition(const QString& alias = {}) const;
};

// One bookkeeping: declarant, competence, sequence, type and sub-declaration
// (the construction work for type 11, else 0).
struct BookkeepingKey {
    int inscMun = 0;
    int compet = 0;
    int seq = 0;
    int tipoEsc = 0;
    int subDecl = 0;
    DeclarationKey declaration() const { return {inscMun, compet, seq}; }
    // The declaration's condition and "escTipoEsc = t and escNumSubDecl = s".
    QString condition(const QString& alias = {}) const;
};

// Sequences: 0 original, 1..20 complementary, 21 and up rectifying.
bool IsRectifying(int seq);
bool IsComplementary(int seq);
QString SequenceText(int seq);      // "Original", "Complementar 3", "Retificadora 1"
QString SequenceKindText(int seq);  // "Normal", "Complementar", "Retificadora"

// State letters shared by declarations and bookkeepings.
QString StateText(const QString& letter);  // "Aberta", "Fechada", ...; empty for anything else

// The state of a declaration or bookkeeping as stored: "A" open, "F" closed,
// "P" prepared, "E" sent, "R" superseded by a rectifying declaration.
class Situacao {
public:
    static constexpr QLatin1String Aberta{"A"};
    static constexpr QLatin1String Fechada{"F"};  // databases older than version 2
    static constexpr QLatin1String Preparada{"P"};
    static constexpr QLatin1String Enviada{"E"};
    static constexpr QLatin1String Retificada{"R"};  // bookkeepings only

    explicit Situacao(const QString& letra) : m_letra(letra.trimmed()) {}
    // Whether its entries may change: open, or prepared (a change sends a
    // prepared one back to open). The window, the rules and the commands ask
    // here rather than comparing letters.
    bool Editavel() const;
    const QString& letra() const { return m_letra; }

private:
    QString m_letra;
};

// Record kinds of ServPrest (svpTipoReg): each has its own entry tab and its
// own running numbers.
namespace TipoRegPrest {
constexpr QLatin1String Ordinario{"P"};      // with tax (also reduced base, NFS-e, tourism)
constexpr QLatin1String Cupom{"C"};          // coupon-machine service
constexpr QLatin1String SemImposto{"S"};     // without own tax
constexpr QLatin1String ForaMunicipio{"M"};  // taxed in another municipality
}  // namespace TipoRegPrest

// Record kinds of ServTom (svtTipoReg).
namespace TipoRegTom {
constexpr QLatin1String NaoDedutivel{"N"};   // withholding by substitution, solidarity or CPOM
constexpr QLatin1String Dedutivel{"P"};      // publicity agencies and health plans
constexpr QLatin1String AdmMun{"T"};         // taken by a public-administration entity
constexpr QLatin1String Outros{"O"};         // other services taken
constexpr QLatin1String Materiais{"M"};      // construction: materials deducted
constexpr QLatin1String Subempreitada{"S"};  // construction: subcontracting deducted
}  // namespace TipoRegTom

// Kinds of declaration: monthly, annual and estimate request, as the
// declaration list chooses them and a delivery receipt (rcbTipo) names them.
namespace TipoDeclaracao {
constexpr QLatin1String Mensal{"M"};
constexpr QLatin1String Anual{"A"};
constexpr QLatin1String Estimativa{"P"};
}  // namespace TipoDeclaracao

}  // namespace vardo
