#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace vardo {

class Database;
class Interaction;
class ListCache;
class ProgramHome;
class Settings;

// A pass of a remittance failed with one of the program's own texts: it is
// shown as an error and ends the whole run. `detail` carries the cause that
// lay under it (a file, the engine's words), for the command line and logs.
class ErroExport : public std::runtime_error {
public:
    explicit ErroExport(const QString& message, const QString& detail = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail) {}
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};

extern const char* const kErroLimparPasta;      // "%1": the folder, "%2": "Remessa"
extern const char* const kErroExportacao;       // "%1": what failed
extern const char* const kErroExportTabelas;    // what failed: the system's tables
extern const char* const kErroCompactacao;      // the zip of the working folder failed
extern const char* const kErroVerificaArquivo;  // a package chosen as source is unreadable
extern const char* const kNenhumaSelecionada;
extern const char* const kDiretorioNaoExiste;
extern const char* const kRemetidaSemErros;
extern const char* const kNaoPodeSerRemetida;

// One line of the remittance form's list: a declaration ready for delivery
// and not yet delivered.
struct LinhaRemessa {
    QString tipo;    // "Mensal", "Anual" or "Ped.Est."
    QString nome;    // the declarant's name
    int compet = 0;  // YYYYMM; the base year YYYY for an annual declaration
    int inscMun = 0;
    int seq = 0;
    int finalidade = 0;  // annual declarations only

    // "M", "A" or "P": the first letter of the type, upper-cased.
    QString letra() const { return tipo.left(1).toUpper(); }
};

// Monthly declarations closed or prepared and not delivered, annual ones
// likewise, and the declarants whose estimate request is marked for sending
// (as the current month `today`, sequence 0). Ordered by registration, type,
// competence and sequence. Throws DbError.
std::vector<LinhaRemessa> LoadRemittanceList(Database& db, const QDate& today);

// The grid's "Tipo" column: the sequence's kind for a monthly line, the
// purpose from the DCAFINALID list for an annual one, "Ped.Est." otherwise.
QString RemittanceTipoText(const LinhaRemessa& line, const ListCache& lists);
// The grid's "Compet" column: "Mar/2024" for monthly and estimate lines (the
// plain number if it is no competence), the plain year for annual ones.
QString RemittanceCompetText(const LinhaRemessa& line);

// The 17 characters every file of a package is named after: registration (8
// digits), competence (6), sequence (2) and the type letter.
QString ChaveRemessa(int inscMun, int compet, int seq, const QString& letra);

// The control file's lines, in order, without their line ends. Throws DbError,
// or ErroExport when a register field it carries holds what the control file
// cannot (a character the Windows code page lacks, a line break), naming the
// field and the character.
// `versao` is the program version the line rcbVersao names; empty: the one the
// reception server checks.
QStringList ControlLines(Database& db, const QString& chave, const LinhaRemessa& line,
                         const QString& versao = {});

// Makes the working folder (Temp) ready and empty; throws ErroExport with
// its "... cancelada" text, naming the operation, when it cannot.
void PrepareWorkingFolder(const ProgramHome& home,
                          const QString& operacao = QStringLiteral("Remessa"));

// Moves every file of the working folder into the archive `chave` plus ".zip"
// there and returns its path; throws ErroExport when the zip fails, with
// `erro` as its text (the remittance's own when empty).
QString CompactaPastaTrabalho(const ProgramHome& home, const QString& chave,
                              const std::function<void(const QString&, qint64, qint64)>& progress,
                              const QString& erro = {});

// What a pass that failed shows: the program's own text of an ErroExport,
// else the connection failure "(3.2)" with the cause's words, or "(3.3)"
// when it has none.
QString TextoFalhaPasso(const std::exception& e);

// The control lines as the server reads them, in the control file and in the
// request header: the Windows code page, CR LF after each line. A character
// the page lacks throws ErroExport naming the line's field and the character;
// nothing is ever written in its place.
QByteArray BytesControle(const QStringList& lines);

// Writes the control lines as the control file (BytesControle). Throws ErroExport.
void GravaControle(const QString& path, const QStringList& lines);

// The tables a package carries and the query of each, in catalogue order:
// the declaration's own tables by its type letter, and the declarant's
// register tables when its register data changed (`dadosAlt`).
struct TabelaRemessa {
    QString name;   // as the catalogue spells it: the text table's name
    QString query;  // every column of the rows that belong to the declaration
};
std::vector<TabelaRemessa> RemittanceTables(const LinhaRemessa& line, bool dadosAlt);

// A package ready to be delivered.
struct PacoteRemessa {
    QString chave;
    QString letra;  // empty when the package came from a file
    QString path;   // the ZIP archive
    QStringList controlLines;
    QString controlMd5;  // ResumoMD5 of the control file as it was written
    // Registration, competence and sequence as texts, for messages.
    QString inscMun, compet, seq;
};

// Reports each step of building or copying a package for the form's label and
// bar: the text and the part done of the whole.
using ProgressoRemessa = std::function<void(const QString& label, qint64 done, qint64 total)>;

// What sets a package carried to another installation apart from one for the
// reception server: the version its control file names and the texts its
// failures are told in. Empty members keep the remittance's own.
struct VariantePacote {
    QString versao;
    QString erroTabelas;      // a table could not be exported
    QString erroCompactacao;  // the zip of the working folder failed
};

// Builds the package of one listed declaration in the working folder (Temp):
// the folder is emptied, the table set exported, the control file written,
// and all of it moved into the archive named after the key. Reads only. On
// failure throws ErroExport and leaves the working folder empty.
PacoteRemessa MontaPacote(Database& db, const ProgramHome& home, const LinhaRemessa& line,
                          const ProgressoRemessa& progress = {},
                          const VariantePacote& variante = {});

// A package written earlier, chosen as the source: its key is the file's name
// up to the first ".", its control file is read from the archive, which is
// unpacked whole into the working folder (and removed from it again) so that
// every entry is checked. The archive itself is what is delivered. Throws
// ErroExport when the archive is damaged or holds no readable control file.
PacoteRemessa AbrePacote(const ProgramHome& home, const QString& arquivo);

// Writes the package into the folder as the key plus ".zip", replacing a file
// of that name, and returns the path written. Throws ErroExport.
QString GravaPacote(const PacoteRemessa& pacote, const QString& pasta);

// The run of "&Enviar": what the form (or the command line) asks for.
struct PedidoRemessa {
    enum class Origem { Banco, Arquivo };
    enum class Destino { Internet, Arquivo };
    Origem origem = Origem::Banco;
    QString arquivoOrigem;                   // source Arquivo: the package file
    std::vector<LinhaRemessa> selecionadas;  // source Banco: in the order of selection
    Destino destino = Destino::Arquivo;
    QString pastaDestino;  // destination Arquivo
};

// How one declaration of a run ended.
struct PassoRemessa {
    QString chave;
    bool entregue = false;  // receipt stored (or package written to the folder)
    bool tentada = true;    // false: an earlier pass stopped the run before it
    // The receipt's authentication, the receipt archive or package written,
    // or the message that refused or failed the pass.
    QString texto;
};

struct ResultadoRemessa {
    bool iniciada = false;  // false: refused before the first pass, nothing done
    bool erro = false;      // a pass failed or the server refused a declaration
    bool parada = false;    // a failure or a refusal ended the run before its end
    bool versao = false;    // the server found the program out of date
    bool aviso = false;     // a new notice from the authority came (and the run did not stop)
    QStringList gravados;   // the packages written, in order
    std::vector<PassoRemessa> passos;  // one per declaration of the request, in order
    QString causa;                     // what lay under a failure (ErroExport::detail)
};

// Checks the request (each refusal is told through `ui` and nothing is done),
// then runs one pass per declaration: build or open the package, write it to
// the folder or hand it to the reception dialogue, empty the working folder.
// A failure, or a refusal of the server that stops the run, ends it; a refusal
// that lets it go on is told and the next declaration follows. The closing
// message follows whenever a pass ran.
ResultadoRemessa ExecutaRemessa(Database& db, const ProgramHome& home, const Settings& settings,
                                Interaction& ui, const PedidoRemessa& pedido);

}  // namespace vardo
