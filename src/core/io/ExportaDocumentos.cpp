#include "io/ExportaDocumentos.h"

#include "Clock.h"
#include "Interaction.h"
#include "db/Database.h"
#include "db/TextTableNotation.h"
#include "io/ArquivoTexto.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"
#include "transmit/RemessaDeclaracao.h"

#include <QDir>
#include <QSqlQuery>
#include <QStringList>

namespace vardo {

const char* const kCompetenciaFinalMenor =
    "A competência final deve ser maior ou igual à competência inicial";
const char* const kErroCriacaoArquivoExportacao =
    "Erro na criação do arquivo de exportação! Verifique se a pasta informada pode ser usada "
    "para gravação.";
const char* const kExportacaoCompletada = "Exportação completada sem erros";

namespace {

// A number as the receiving systems read it: decimal comma, no thousands
// separator, the shortest text that gives the stored value back.
QString Numero(const QVariant& v) {
    double d = v.toDouble();
    if (d == 0) d = 0;  // no "-0"
    QString text = texttable::DoubleText(d);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString NumeroOu(const QVariant& v, const QString& seNulo) {
    return v.isNull() ? seNulo : Numero(v);
}

const QString kZero = QStringLiteral("0");

// A fixed-width column comes back from PostgreSQL padded with blanks that
// SQLite never stored; what was stored is the text without them.
QString Texto(const QVariant& v) {
    QString s = v.toString();
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == QLatin1Char(' ')) --end;
    s.truncate(end);
    return s;
}

// "yyyymmdd"; nothing for a date never given (null, unreadable or the zero
// date older engines kept for none).
QString Data(const QVariant& v) {
    const auto dt = texttable::ToDateAndTime(v);
    if (!dt || !dt->date.isValid() || dt->date <= QDate(1899, 12, 30)) return {};
    return dt->date.toString(QStringLiteral("yyyyMMdd"));
}

// Of the declarations of one declarant and competence, which are exported:
// rows come with the highest sequence first, and a rectifying declaration
// replaces the first one and its complements.
class UltimaDeclaracao {
public:
    bool exporta(int inscMun, int compet, int seq) {
        if (!m_started || inscMun != m_inscMun || compet != m_compet) {
            m_started = true;
            m_inscMun = inscMun;
            m_compet = compet;
            m_topo = seq;
        }
        return !IsRectifying(m_topo) || seq == m_topo;
    }

private:
    bool m_started = false;
    int m_inscMun = 0, m_compet = 0, m_topo = 0;
};

struct Tabela {
    const char* prefixo;   // of the file's name
    const char* tabela;    // of the rows
    const char* colunas;   // in the order the line is built from
    const char* seqDoc;    // the document's number in its bookkeeping
    const char* mensagem;  // while it is written
    QString (*linha)(const QSqlQuery& q, QChar sep);
};

// The five key columns, then the document's own (see each line below).
const char* const kColunasPrestados =
    "ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, svpTipoReg, svpDocCanc, "
    "svpDtDoc, svpEspDoc, svpSerDoc, svpNumDoc, svpValServ, svpImpAliq, svpSTValor, "
    "svpSTInscMun, svpCNPJCPFTom, svpNuTiq, svpMun, svpUF, svpPassAer, svpDiarias, "
    "svpRedBaseCalc, svpImpValor";

const char* const kColunasTomados =
    "ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, svtTipoReg, svtDtDoc, svtDtPag, "
    "svtEspDoc, svtSerDoc, svtNumDoc, svtTipoServ, svtValTot, svtValDed, svtAliqST, svtAliqRS, "
    "svtValST, svtValRS, svtPrestInscMun, svtPrestCNPJCPF, svtPrestNome, svtMatObra, "
    "svtRedBaseCalc, svtMaterial, svtSubEmpreitado, svtImpostoPagoSubEmp, svtValCPOM, "
    "svtAliqCPOM";

QString Junta(const QStringList& campos, QChar sep) {
    QString line;
    for (const QString& c : campos) {
        line += c;
        line += sep;
    }
    return line;
}

QString LinhaPrestado(const QSqlQuery& q, QChar sep) {
    const int tipoEsc = q.value(3).toInt();
    return Junta(
        {Numero(q.value(0)), Numero(q.value(1)), Numero(q.value(3)), Numero(q.value(4)),
         Texto(q.value(5)), Texto(q.value(6)), Data(q.value(7)), Numero(q.value(8)),
         q.value(9).toString().trimmed(), q.value(10).toString().trimmed(),
         NumeroOu(q.value(11), kZero), NumeroOu(q.value(12), kZero), NumeroOu(q.value(13), kZero),
         NumeroOu(q.value(14), {}), Texto(q.value(15)), NumeroOu(q.value(16), {}),
         Texto(q.value(17)), Texto(q.value(18)), NumeroOu(q.value(19), kZero),
         NumeroOu(q.value(20), kZero), NumeroOu(q.value(21), {}),
         // The tax itself only travels for the NFS-e values, which
         // the import takes from the file instead of computing it.
         tipoEsc == TipoEsc::NFSE ? NumeroOu(q.value(22), kZero) : kZero},
        sep);
}

QString LinhaTomado(const QSqlQuery& q, QChar sep) {
    const int tipoEsc = q.value(3).toInt();
    const QString tipoReg = Texto(q.value(5));
    const auto aliquota = [&]() -> QString {
        for (int col : {14, 15})
            if (!q.value(col).isNull() && q.value(col).toDouble() != 0) return Numero(q.value(col));
        return kZero;
    };
    // A single blank, not an empty field, stands for a date never given.
    const auto data = [](const QVariant& v) {
        const QString d = Data(v);
        return d.isEmpty() ? QStringLiteral(" ") : d;
    };
    // Materials and subcontracting belong to a work's services with
    // subcontracting only.
    const bool subempreitada = tipoEsc == TipoEsc::CCiv && tipoReg == TipoRegTom::Subempreitada;
    const auto obra = [&](int col) {
        return subempreitada ? NumeroOu(q.value(col), kZero) : QString();
    };
    return Junta({Numero(q.value(0)),
                  Numero(q.value(1)),
                  Numero(q.value(3)),
                  Numero(q.value(4)),
                  tipoReg,
                  data(q.value(6)),
                  data(q.value(7)),
                  Numero(q.value(8)),
                  q.value(9).toString().trimmed(),
                  q.value(10).toString().trimmed(),
                  NumeroOu(q.value(11), {}),
                  NumeroOu(q.value(12), kZero),
                  NumeroOu(q.value(13), kZero),
                  aliquota(),
                  q.value(16).isNull() ? kZero : Numero(ArredValor(q.value(16).toDouble())),
                  NumeroOu(q.value(17), kZero),
                  NumeroOu(q.value(18), {}),
                  Texto(q.value(19)),
                  q.value(20).toString(),
                  NumeroOu(q.value(21), {}),
                  NumeroOu(q.value(22), kZero),
                  obra(23),
                  obra(24),
                  obra(25),
                  NumeroOu(q.value(26), kZero),
                  NumeroOu(q.value(27), kZero)},
                 sep);
}

const Tabela kPrestados{"SP",
                        "ServPrest",
                        kColunasPrestados,
                        "svpSeqDoc",
                        "Exportando documentos de serviços prestados ...",
                        LinhaPrestado};
const Tabela kTomados{"ST",
                      "ServTom",
                      kColunasTomados,
                      "svtSeqDoc",
                      "Exportando documentos de serviços tomados ...",
                      LinhaTomado};

int Exporta(Database& db, Interaction& ui, const Tabela& t, const QString& onde,
            const QString& arquivo, const PedidoExportacao& p) {
    GravadorDeLinhas out;
    if (!out.abre(QDir(p.pasta).filePath(arquivo)))
        Rejeitar(QString::fromUtf8(kErroCriacaoArquivoExportacao));
    const QString mensagem = QString::fromUtf8(t.mensagem);
    const int total = db.count(
        QStringLiteral("select count(*) from %1 where %2").arg(QLatin1String(t.tabela), onde));
    ui.progress(mensagem, 0, total);
    QSqlQuery q = db.exec(
        QStringLiteral("select %1 from %2 where %3 order by ctrInscMun, "
                       "dcmCompet, dcmSeq desc, %4")
            .arg(QLatin1String(t.colunas), QLatin1String(t.tabela), onde, QLatin1String(t.seqDoc)));
    UltimaDeclaracao ultima;
    int lidas = 0, escritas = 0, passo = -1;
    while (q.next()) {
        ++lidas;
        // The bar moves by whole hundredths: telling it every row would cost
        // more than writing the row.
        if (const int agora = total > 0 ? int(qint64(lidas) * 100 / total) : 0; agora != passo) {
            passo = agora;
            ui.progress(mensagem, lidas, std::max(total, lidas));
        }
        if (!ultima.exporta(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt())) continue;
        out.escreve(t.linha(q, p.separador));
        ++escritas;
    }
    if (!out.fecha())
        Rejeitar(QString::fromUtf8(kErroExportacao)
                     .arg(QStringLiteral("não foi possível gravar o arquivo %1")
                              .arg(QDir::toNativeSeparators(QDir(p.pasta).filePath(arquivo)))));
    return escritas;
}

}  // namespace

std::vector<int> CompetenciasDeclaradas(Database& db) {
    std::vector<int> out;
    QSqlQuery q =
        db.exec(QStringLiteral("select distinct dcmCompet from DclMensal order by dcmCompet"));
    while (q.next()) out.push_back(q.value(0).toInt());
    return out;
}

bool ExportacaoPossivel(const PedidoExportacao& p, int competencias) {
    return (p.prestados || p.tomados) && !p.pasta.trimmed().isEmpty() && !p.inscricoes.isEmpty() &&
           competencias > 0;
}

void VerificaFaixaDeCompetencias(int inicial, int final) {
    if (final < inicial) Rejeitar(QString::fromUtf8(kCompetenciaFinalMenor));
}

std::vector<ArquivoExportado> ExportaDocumentos(Database& db, Interaction& ui,
                                                const PedidoExportacao& p) {
    VerificaFaixaDeCompetencias(p.competInicial, p.competFinal);
    ui.busy(true);
    struct Fim {
        Interaction& ui;
        ~Fim() {
            ui.progress(QString(), 0, 0);
            ui.busy(false);
        }
    } fim{ui};

    if (!QDir().mkpath(p.pasta)) Rejeitar(QString::fromUtf8(kErroCriacaoArquivoExportacao));
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMddHHmm"));
    QStringList inscricoes;
    for (int insc : p.inscricoes) inscricoes << QString::number(insc);
    const QString onde = QStringLiteral("ctrInscMun in (%1) and dcmCompet between %2 and %3")
                             .arg(inscricoes.join(QLatin1Char(',')))
                             .arg(p.competInicial)
                             .arg(p.competFinal);

    std::vector<ArquivoExportado> feitos;
    try {
        // One consistent view of the rows while they are counted and read.
        Transaction leitura(db, Database::Access::Read);
        for (const auto& [marcado, tabela] :
             {std::pair{p.prestados, &kPrestados}, std::pair{p.tomados, &kTomados}}) {
            if (!marcado) continue;
            const QString nome = QLatin1String(tabela->prefixo) + stamp + QStringLiteral(".txt");
            feitos.push_back({nome, Exporta(db, ui, *tabela, onde, nome, p)});
        }
        leitura.commit();
    } catch (const DbError& e) {
        Rejeitar(QString::fromUtf8(kErroExportacao).arg(e.engineText()));
    }
    return feitos;
}

}  // namespace vardo
