#pragma once

#include "rules/ReciboRules.h"

#include <QString>

#include <vector>

namespace vardo {

class Database;
class Interaction;
class ProgramHome;

// A receipt file carries the delivery receipt of one sent monthly declaration
// to another installation that holds the same declaration: a ZIP archive
// with the text table Recibo (its twelve columns, one row). The receipt
// archives the reception server sends ("_Rec.zip") hold the same table and
// are read the same way.

// One line of the list of receipts a registration can export.
struct ReciboEnviado {
    ChaveRecibo chave;
    QString nome;  // rcbNome
};

// "Mensal", "Anual" or "Ped. Est.": the grid's "Tipo".
QString TipoReciboTexto(const QString& tipo);
// "MM/YYYY" from the competence's characters: the grid's "Compet".
QString CompetReciboTexto(qint64 compet);

// The receipts of the registration's sent monthly declarations (the ones
// typed here, dcmOrigem "D"), the latest competence and sequence first.
// Throws DbError.
std::vector<ReciboEnviado> LoadRecibosEnviados(Database& db, int inscMun);

// The search of the receipt export: the receipts of the registration typed
// whose monthly declaration was sent from this installation, the latest
// competence and sequence first. Nothing is listed, after the program's
// message, when the text is empty or no such receipt exists.
std::vector<ReciboEnviado> LocalizaRecibos(Database& db, Interaction& ui, const QString& texto);

// The archive a chosen name gives: cut at the first "." of the file's name,
// plus ".zip" ("/x/recibo.txt" gives "/x/recibo.zip").
QString NomeArquivoRecibo(const QString& escolhido);

// Writes the selected receipt into its archive (NomeArquivoRecibo) and
// returns the path written; empty, after the program's message, when nothing
// or more than one was selected, no name was given, the user would not have
// an existing archive replaced, or a step failed. The working folder is left
// empty.
QString ExportaRecibo(Database& db, const ProgramHome& home, Interaction& ui,
                      const std::vector<ChaveRecibo>& selecionados, const QString& escolhido);

// How one receipt row of an imported file ended.
struct ReciboImportado {
    enum class Desfecho {
        Importado,  // stored, its declaration marked delivered
        Ignorado,   // its declaration is delivered already, or still open
        Problema,   // not found or not stored: `texto` says why
    };
    ChaveRecibo chave;
    Desfecho desfecho = Desfecho::Problema;
    QString texto;
};

struct ImportacaoRecibo {
    bool ok = false;  // false: the file itself was refused, nothing stored
    std::vector<ReciboImportado> linhas;
    QString relatorio;  // the last problem, as the form shows it; empty when none
};

// Loads a receipt file: each receipt row in its own transaction, the
// declaration it names marked delivered. Everything is told through `ui`;
// the working folder is left empty.
ImportacaoRecibo ImportaRecibos(Database& db, const ProgramHome& home, Interaction& ui,
                                const QString& arquivo);

}  // namespace vardo
