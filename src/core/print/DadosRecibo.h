#pragma once

#include "rules/ReciboRules.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace vardo {

class Database;

// One receipt of delivery as the receipt layout draws it: the stored
// receipt's own fields and the texts made from them for printing.
struct DadosRecibo {
    // Copied from the Recibo row.
    int ctrInscMun = 0;
    int rcbCompet = 0;  // YYYYMM; an annual receipt's base year
    int rcbDclSeq = 0;
    QString rcbAut;         // the authority's authentication text (up to 200)
    QString rcbNome;        // the declarant's name as received
    QString rcbEndRua;      // street and number as received
    QString rcbEndComplem;  // complement, district, city and state as received
    QDate rcbDtVenc;        // due date; null when none
    QDateTime rcbDtHrRec;   // when the server received it; null when unknown

    // Made for printing.
    QString ValRecBruta;  // "R$ " and rcbValRecBruta as "###,###,###,###,##0.00"
    QString ValImposto;   // "R$ " and rcbValImp in the same format
    // "DECLARAÇÃO MENSAL", "DECLARAÇÃO ANUAL" or "PEDIDO DE ESTIMATIVA".
    QString TipoRecibo;
    // "Mmm/aaaa" (CompetPorExtenso); an annual receipt's base year as written.
    QString Competencia;
    // Non-annual: empty for sequence 0, "COMPLEMENTAR" up to 20,
    // "RETIFICADORA" above. Annual, by the declaration's purpose:
    // "FINALIDADE: NORMAL", "FINALIDADE: BAIXA", "FINALIDADE: RETIFICADORA"
    // (empty when the declaration or its purpose is missing).
    QString Complementar;
};

// The receipts chosen, in the order given; a key with no stored receipt is
// left out. Throws DbError.
std::vector<DadosRecibo> LoadDadosRecibos(Database& db, const std::vector<ChaveRecibo>& chaves);

}  // namespace vardo
