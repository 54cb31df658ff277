#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vardo {

class Interaction;
class Session;

// The three files another bookkeeping system hands us for the open monthly
// declarations: documents of services provided (ServPrest), documents of
// services taken (ServTom) and the month's balances of revenue accounts
// (MovCtaServ).
enum class ArquivoImportacao { Prestados, Tomados, Contas };

// The fields of a line cut at the separator (the tab or "<"), each trimmed.
// A separator at the very end of the line adds no empty field; two in a row
// give one.
QStringList SeparaCampos(const QString& line, QChar separador);

struct ResultadoImportacao {
    int importados = 0;  // lines stored
    int rejeitados = 0;  // lines written to the error list
};

// Loads one file: every line is checked on its own; a line that passes is
// stored in the declaration it names (a prepared one is reopened first), one
// that fails goes to the error list `listaDeErros` (its messages, then the
// line and an empty line; Windows code page, CR LF). The whole file is one
// transaction: an interruption leaves none of its lines stored. A file that
// cannot be read, or an error list that cannot be written, refuses
// (Rejection) with nothing stored; a database failure throws DbError. The
// progress goes to `progresso` when given, else to the session's Interaction.
ResultadoImportacao ImportaDocumentos(Session& s, ArquivoImportacao tipo, const QString& arquivo,
                                      QChar separador, const QString& listaDeErros,
                                      Interaction* progresso = nullptr);

// "serviços prestados", "serviços tomados", "contas de serviço": how the
// messages of the import name each file.
QString NomeDoArquivo(ArquivoImportacao tipo);
// The name a saved error list of the file gets: "Erros_Servicos_Prestados.txt" ...
QString NomeDaListaDeErros(ArquivoImportacao tipo);

// The import as the window runs it: the files ticked (an empty name for a
// file not ticked), in the order services provided, taken, balances. Before
// each services file the warning about electronic invoices (Cancel skips that
// file); after each file with rejected lines the offer to keep the error
// list in the folder `escolhePasta` returns (nothing: not kept), under the
// program folder's "Erros" unless chosen otherwise. `mensagem` receives the
// texts the form shows under its progress bar. True when every line of every
// file was stored and no file was skipped ("Importação concluída com
// sucesso." has then been said).
struct FontesDeImportacao {
    QString prestados;
    QString tomados;
    QString contas;
};
bool ImportaDados(Session& s, const FontesDeImportacao& fontes, QChar separador,
                  const std::function<std::optional<QString>(const QString& inicio)>& escolhePasta,
                  const std::function<void(const QString&)>& mensagem,
                  Interaction* progresso = nullptr);

}  // namespace vardo
