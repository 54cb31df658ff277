#pragma once

#include "db/Dataset.h"
#include "entry/EntryFrame.h"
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

// A compensation asked for by a file's row in the compensation table's own
// terms: cmpMotivo 1 (a cancelled document) or 2 (a wrong rate or value,
// with cmpAliqCorreta and/or cmpValCorreto) for the document of
// cmpCompetOrig named by cmpEspDoc, cmpSerie and cmpNumDoc, or one of a month
// before the first declared here with its cmpDtDoc, cmpValInf, cmpAliqInf
// and its tax in cmpImpComp; a reason from 4 on with cmpCompetOrig,
// cmpValPago and cmpValDev. Stored through IncluiCompensacao, with its
// checks. Throws Rejection, DbError.
void IncluiCompensacaoDaLinha(Database& db, Interaction& ui, const BookkeepingKey& key,
                              const Dataset& row);

// Deletes these compensations (by cmpSeqDoc) of the open bookkeeping, in one
// go; a prepared declaration is reopened. Throws Rejection, DbError.
void ExcluiCompensacoes(Database& db, Interaction& ui, const BookkeepingKey& key,
                        const std::vector<int>& seqDocs);

// The compensation screen: what a person puts together before "Incluir"
// lives in work tables of the connection (CompImpPedido, the documents of
// the chosen competence in CompImpDocumento with the ones to compensate
// ticked, and the row typed by hand in CompImpManual).

// Starts the screen afresh for the bookkeeping: "Documento(s) cancelado(s)"
// chosen ("Outras Justificativas", the only one, for type 20), every figure
// 0, no competence, no document, an empty row to type by hand. Throws DbError.
void ReiniciaPedidoCompensacao(Database& db, const BookkeepingKey& key);
// Lists the documents of that competence (none for 0) to tick. Throws DbError.
void ListaDocumentosCompensaveis(Database& db, const BookkeepingKey& key, int compet);
// What the screen holds, as IncluiCompensacao takes it. Throws DbError.
PedidoCompensacao LePedidoCompensacao(Database& db, const BookkeepingKey& key);

// The frame's steps: entering starts afresh; "Incluir" adds what the screen
// holds and starts afresh; "Excluir" deletes the chosen compensations after
// the question.
int EntraCompensacao(const FrameContext& ctx);
FrameOutcome IncluiCompensacaoNaTela(const FrameContext& ctx);
FrameOutcome ExcluiCompensacoesNaTela(const FrameContext& ctx);

// The choices of the screen's lists: the competences with documents, the
// reasons of the type, the months and the years.
void EscolhasCompetencia(Database& db, const BookkeepingKey& key, QStringList* codes,
                         QStringList* texts);
void EscolhasMotivo(Database& db, const BookkeepingKey& key, QStringList* codes,
                    QStringList* texts);
void EscolhasMes(Database& db, const BookkeepingKey& key, QStringList* codes, QStringList* texts);
void EscolhasAno(Database& db, const BookkeepingKey& key, QStringList* codes, QStringList* texts);

// The rules of the compensation being chosen: the boxes and figures that go
// with each justification, the documents of the competence chosen, the rate
// ceiling on the correct rate, nothing due under Pró-Esporte.
class CompImpPedidoRules : public DatasetRules {
public:
    CompImpPedidoRules(Interaction& ui, const BookkeepingKey& key) : m_ui(ui), m_key(key) {}
    void attach(Dataset& ds);
    void beforeEdit(Dataset& ds) override;
    void afterPost(Dataset& ds) override;

private:
    Interaction& m_ui;
    BookkeepingKey m_key;
    QVariant m_competListada;  // the competence whose documents are listed
};

// The rows of the screen that only take what is typed (the ticks of the
// documents, the row typed by hand): checked when "Incluir" stores them.
class CompImpTelaRules : public DatasetRules {
public:
    CompImpTelaRules(Interaction&, const BookkeepingKey&) {}
    void attach(Dataset& ds) { ds.setRules(this); }
};

// The compensations' list changes only through the screen's buttons, and
// never in a bookkeeping that may no longer change.
class CompImpRules : public DatasetRules {
public:
    CompImpRules(Interaction&, const BookkeepingKey& key) : m_key(key) {}
    void attach(Dataset& ds) { ds.setRules(this); }
    void beforePost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;

private:
    BookkeepingKey m_key;
};

}  // namespace vardo
