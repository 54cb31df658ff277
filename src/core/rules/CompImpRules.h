#pragma once

#include "model/Declaration.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace vardo {

class Database;
class Interaction;

// Why tax is compensated (cmpMotivo).
namespace MotivoCompensacao {
enum Codigo : int {
    DocumentoCancelado = 1,
    ErroAliquotaValor = 2,
    DuplicidadeSubstituto = 3,  // shown where stored, no longer offered
    DuplicidadeSubstEDeclarante = 4,
    DuplicidadeDeclarante = 5,
    ErroProfissionais = 6,
    ErroPagamentoGuia = 7,
    DeducaoMateriais = 8,
    DeducaoSubempreitadas = 9,
    DeducaoPublicidade = 10,
    DeducaoPassagensDiarias = 11,
    ErroEscrituracaoNota = 12,
    SaldoDeclaracaoAnterior = 13,
    OutrasJustificativas = 14,
    ProEsporte = 15,
    ErroReducaoBase = 16,
};
}  // namespace MotivoCompensacao

// The text a reason is shown with; empty for an unknown code.
QString TextoMotivo(int codigo);

// The reasons "Outras Justificativas" offers a bookkeeping type, in the order
// of the list: 4 to 15, "Erro na escrituração da nota" only where documents
// are kept by hand (types 2, 3, 6 and 11), and the reduced-base error for
// type 15.
std::vector<int> MotivosOferecidos(int tipoEsc);

// The competences before the open one whose closed or sent declaration has a
// bookkeeping of the same type and sub-declaration, newest first: where a
// document to correct may come from. Throws DbError.
std::vector<int> CompetenciasCompensaveis(Database& db, const BookkeepingKey& key);

// A document provided in an earlier competence that may be compensated.
struct DocumentoCompensavel {
    int compet = 0;
    int seq = 0;
    int tipoEsc = 0;
    int subDecl = 0;
    int seqDoc = 0;
    QDate data = {};
    int especie = 0;
    QString serie = {};
    QString numero = {};
    double valor = 0;
    double aliquota = 0;
    double imposto = 0;
};

// The documents of that competence (any declaration of it) under a
// bookkeeping of the same type and sub-declaration that is closed, prepared
// or sent: not cancelled, not of kind "M", without reduced base; in the order
// of their date and number. Throws DbError.
std::vector<DocumentoCompensavel> DocumentosCompensaveis(Database& db, const BookkeepingKey& key,
                                                         int compet);
// One of those, by its key; none when it is no longer there.
std::optional<DocumentoCompensavel> DocumentoCompensavelPorChave(Database& db,
                                                                 const BookkeepingKey& key,
                                                                 int compet, int seq, int seqDoc);

// The years offered for "Outras Justificativas": the five before the year
// of the declarant's latest closed, prepared or sent competence (this year
// when there is none), ascending, then the open declaration's year when its
// month is after January. Throws DbError.
std::vector<int> AnosDaCompensacao(Database& db, const BookkeepingKey& key);

enum class Justificativa { DocumentosCancelados, ErroAliquotaValor, OutrasJustificativas };

// A document of a competence before the first one declared here, typed by
// hand; null where nothing was typed.
struct NotaManual {
    QVariant data = {};
    QVariant especie = {};
    QVariant serie = {};
    QVariant numero = {};
    QVariant valor = {};
    QVariant aliquota = {};
    QVariant imposto = {};
};

// What the compensation screen holds when "Incluir" is pressed.
struct PedidoCompensacao {
    Justificativa justificativa = Justificativa::DocumentosCancelados;
    // "Erro de alíquota ou valor": the correct figures whose box is ticked.
    std::optional<double> aliquotaCorreta = std::nullopt;
    std::optional<double> valorCorreto = std::nullopt;
    // "Outras Justificativas": reason, competence (0 when not chosen) and taxes.
    int motivo = 0;
    int mes = 0;
    int ano = 0;
    double impostoPago = 0;
    double impostoDevido = 0;
    // The documents chosen in the list, and the one typed by hand.
    std::vector<DocumentoCompensavel> documentos = {};
    std::optional<NotaManual> manual = std::nullopt;
};

// Adds the compensations the request asks for to the open bookkeeping, one
// row per document (and one for the row typed by hand, or one for another
// justification), each checked and stored in turn: a refusal (Rejection)
// keeps the rows stored before it. A prepared declaration is reopened first.
// Returns the number of rows added. Throws Rejection, DbError.
int IncluiCompensacao(Database& db, Interaction& ui, const BookkeepingKey& key,
                      const PedidoCompensacao& pedido);

// Deletes these compensations (by cmpSeqDoc) of the open bookkeeping, in one
// go; a prepared declaration is reopened. Throws Rejection, DbError.
void ExcluiCompensacoes(Database& db, Interaction& ui, const BookkeepingKey& key,
                        const std::vector<int>& seqDocs);

}  // namespace vardo
