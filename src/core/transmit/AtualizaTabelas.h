#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace vardo {

class Database;
class Interaction;
class Session;

// The reference-table update: the authority's SELIC and UFM tables, the
// parameters of the Config row, its selection lists (LstSel) and rate table
// (aliquota), and its notice for taxpayers, fetched from its FTP server or
// from a file the user picked, loaded after a copy of Dados/ is put in
// CopiaDados/. Any other table in an update refuses it whole.

extern const char* const kArquivoAtualizacao;  // "AtualizacaoVARDO.zip"
extern const char* const kErroAcessoTabelas;   // the FTP server could not be used
extern const char* const kErroCopiaArquivo;    // the picked file could not be copied
extern const char* const kErroExpandir;        // the archive could not be expanded
extern const char* const kErroAtualizacao;     // loading failed and was undone
extern const char* const kTabelasAtualizadas;
// The archive brings tables other than the reference tables (%1 the archive,
// %2 those tables, %3 the tables that are loaded).
extern const char* const kTabelasRecusadas;
// Nothing in the update that the program loads (%1 the archive or the
// server, %2 the tables that are loaded).
extern const char* const kNadaAtualizado;

struct PedidoAtualizacao {
    enum class Origem { Internet, Arquivo };
    Origem origem = Origem::Internet;
    QString arquivo;  // Arquivo: the file picked (an archive, or one of the loose files)
};

// One table loaded: its name (SELIC, UFM, CONFIG, LstSel or aliquota) and
// the rows it brought.
struct TabelaCarregada {
    QString tabela;
    qint64 linhas = 0;
};

struct ResultadoAtualizacao {
    enum class Desfecho {
        Cancelada,   // refused before loading (the form stays open); nothing was loaded
        Atualizada,  // loaded; the start-up ran again
        FalhaCarga,  // loading failed: the database is as it was before the update
        Recarga,     // loaded, but the start-up that followed failed (message shown)
    };
    Desfecho desfecho = Desfecho::Cancelada;
    QString mensagem;  // the message shown for a failure
    QString detalhe;   // what lay under a loading failure
    std::vector<TabelaCarregada> carregadas;
    bool avisoNovo = false;  // the notice changed: the notice board is to be shown
};

// The run of "&Atualizar". Messages go to the session's Interaction, the
// label and the bar to `progress` when given (the form's own), else to the
// session's. All the loading is one transaction: a failure while loading
// leaves every table as it was, and the copy in CopiaDados/ stays as well.
ResultadoAtualizacao AtualizaTabelas(Session& s, const PedidoAtualizacao& pedido,
                                     Interaction* progress = nullptr);

// What the SELIC viewer shows: every month of the table, in order, and the
// date of the last update (Config.cfgDtAtuSELIC; invalid when never updated).
struct LinhaSelic {
    int ano = 0;
    int mes = 0;
    double valMes = 0;
    double valAcum = 0;
};
std::vector<LinhaSelic> LoadSelicRows(Database& db);
QDateTime SelicUpdatedAt(Database& db);

}  // namespace vardo
