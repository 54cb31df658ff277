#pragma once

#include <QString>

namespace vardo {

class Database;
class Interaction;

// A construction work as the new-work dialog gives it back.
struct NovaObra {
    int numero = 0;          // escNumSubDecl; 0 is the general bookkeeping only
    QString matricula;       // obrMatricula
    QString endereco;        // obrEnd
    QString identMatricula;  // obrIdentMatricula: "I" CEI, "U" CEU, "F" CPF, "J" CNPJ
};

extern const char* const kSemObraPergunta;

// The smallest positive work number that none of the declarant's works uses,
// in any competence. Throws DbError.
int NovoNumeroObra(Database& db, int inscMun);

// What the dialog's key filters let through: the identification keeps its
// digits (at most 17), the address loses line feeds, quotes and the ordinal
// and degree signs (at most 50 characters).
QString FiltraMatriculaObra(const QString& typed);
QString FiltraEnderecoObra(const QString& typed);

// The kind letter of a radio item or a typed answer ("i", "CEU", ...); empty
// when it names none of the four.
QString TipoMatriculaObra(const QString& typed);

// The checks of "&Gravar" on the trimmed texts, in order: the error to show,
// or empty when the work can be recorded. Both texts empty in first-work mode
// is the caller's question (kSemObraPergunta), not an error.
QString VerificaNovaObra(const QString& matricula, const QString& endereco, const QString& tipo);

// The new-work dialog (TfmNovaObra) asked through Interaction: identification,
// address and kind, until they pass the checks or the person cancels. In
// first-work mode, giving no work asks kSemObraPergunta: Yes gives work 0
// (the general bookkeeping only); No stays (saving) or cancels the creation of
// the declaration (cancelling).
struct PedidoNovaObra {
    enum class Resultado { Ok, Cancelada, DeclaracaoCancelada };
    Resultado resultado = Resultado::Cancelada;
    NovaObra obra;
};
PedidoNovaObra PedeNovaObra(Database& db, Interaction& ui, int inscMun, bool primeiraObra);

}  // namespace vardo
