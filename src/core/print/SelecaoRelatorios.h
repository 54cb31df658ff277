#pragma once

#include "declaration/DeclaracaoAnual.h"
#include "model/Declaration.h"
#include "rules/ReciboRules.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace vardo {

class Database;

// The lists of the print forms: a declarant's receipts, monthly declarations
// and annual declarations, each line with the texts its columns show.

// One entry of a list's "Filtro": its text and the state letter it keeps
// (empty for "Todas", which keeps every line).
struct OpcaoFiltro {
    QString texto;
    QString situacao;
};
// "Abertas", "Fechadas", "Enviadas", "Preparadas", "Retificadas", "Todas".
const std::vector<OpcaoFiltro>& FiltrosDclMensal();
// "Abertas", "Fechadas", "Todas".
const std::vector<OpcaoFiltro>& FiltrosDclAnual();

// The purpose of an annual declaration (dcaFinalidade): "Normal", "Baixa",
// "Retificadora"; empty for none or another code.
QString FinalidadeTexto(int finalidade);

// One of the declarant's receipts.
struct LinhaRecibo {
    ChaveRecibo chave;
    QString nome;        // rcbNome
    QDateTime dtHrRec;   // rcbDtHrRec; null when unknown
    int finalidade = 0;  // an annual receipt's dcaFinalidade; 0 otherwise or when none

    QString declaracaoTexto() const;   // "Mensal", "Anual", "Ped. Est."
    QString competenciaTexto() const;  // "Mmm/aaaa"; an annual receipt's base year
    QString remessaTexto() const;      // "dd/mm/yyyy hh:mm:ss"; empty when unknown
    // "Normal", "Complementar", "Retificadora" by sequence; an annual
    // receipt's by its declaration's purpose.
    QString tipoTexto() const;
};
// The declarant's receipts, newest competence and sequence first. Throws DbError.
std::vector<LinhaRecibo> LoadRecibosImpressao(Database& db, int inscMun);

// One of the declarant's monthly declarations.
struct LinhaDclMensal {
    DeclarationKey chave;
    QString nome;      // ctrNome
    QString situacao;  // the state's letter

    QString competenciaTexto() const;  // "Mmm/aaaa"
    QString tipoTexto() const;         // "Normal", "Complementar", "Retificadora"
    QString situacaoTexto() const;     // "Aberta", "Fechada", ...
};
// The declarant's monthly declarations in the state given (empty: all),
// newest competence and sequence first. Throws DbError.
std::vector<LinhaDclMensal> LoadDclMensaisImpressao(Database& db, int inscMun,
                                                    const QString& situacao = {});

// One of the declarant's annual declarations.
struct LinhaDclAnual {
    DeclaracaoAnualKey chave;
    QString nome;        // ctrNome
    int finalidade = 0;  // dcaFinalidade; 0 when none was chosen
    QString situacao;    // the state's letter

    QString tipoTexto() const;      // FinalidadeTexto
    QString situacaoTexto() const;  // "Aberta", "Fechada"
};
// The declarant's annual declarations in the state given (empty: all),
// newest base year and sequence first. Throws DbError.
std::vector<LinhaDclAnual> LoadDclAnuaisImpressao(Database& db, int inscMun,
                                                  const QString& situacao = {});

}  // namespace vardo
