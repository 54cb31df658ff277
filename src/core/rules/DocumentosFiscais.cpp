#include "DocumentosFiscais.h"

#include "db/Database.h"
#include "rules/DocFiscRules.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"

#include <QSet>
#include <QSqlQuery>

#include <cmath>
#include <stdexcept>

namespace vardo {

namespace {

// The width of the number columns (svpNumDoc, svtNumDoc).
constexpr int kNumberWidth = 15;

bool AllDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

bool AutorizacaoDocumento(Database& db, int inscMun, int especie, const QString& numero,
                          const QString& serie) {
    return ConsultasDeDocumentos(db).autorizado(inscMun, especie, numero, serie);
}

QSqlQuery& ConsultasDeDocumentos::prepared(const QString& sql) {
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) it = m_prepared.insert(sql, m_db.prepare(sql));
    return *it;
}

bool ConsultasDeDocumentos::autorizado(int inscMun, int especie, const QString& numero,
                                       const QString& serie) {
    if (especie == EspecieDoc::Outros) return true;
    const QString n = numero.trimmed();
    bool ok = false;
    const qlonglong value = n.toLongLong(&ok);
    if (!ok || !AllDigits(n))
        Rejeitar(QLatin1Char('\'') + numero + QStringLiteral("' não é um valor válido"));
    // dcfSerie compared as stored, without trim(), so the lookup stays on the
    // table's key (declarant, kind, series, first number).
    QSqlQuery& q = prepared(
        QStringLiteral("select count(*) from DocFisc where ctrInscMun = ? and dcfEspDoc = ? and "
                       "dcfSerie = ? and dcfInicial <= ? and dcfFinal >= ?"));
    Database::run(q, {inscMun, especie, DocFiscSerie(serie), value, value});
    const bool found = q.next() && q.value(0).toInt() > 0;
    q.finish();
    return found;
}

void EspeciesAutorizadas(Database& db, int inscMun, QStringList* codes, QStringList* texts) {
    QSet<int> kinds{EspecieDoc::Outros};
    QSqlQuery q =
        db.exec(QStringLiteral("select distinct dcfEspDoc from DocFisc where ctrInscMun = %1")
                    .arg(inscMun));
    while (q.next()) kinds.insert(q.value(0).toInt());
    for (qsizetype i = codes->size() - 1; i >= 0; --i) {
        bool ok = false;
        const int code = codes->at(i).trimmed().toInt(&ok);
        if (ok && kinds.contains(code)) continue;
        codes->removeAt(i);
        if (texts && i < texts->size()) texts->removeAt(i);
    }
}

QStringList FormasDoNumero(const QString& numero) {
    if (!AllDigits(numero) || numero.size() > kNumberWidth) return {numero};
    QString core = numero;
    while (core.size() > 1 && core.startsWith(QLatin1Char('0'))) core.remove(0, 1);
    QStringList out;
    for (QString form = core; form.size() <= kNumberWidth; form.prepend(QLatin1Char('0')))
        out << form;
    return out;
}

Consulta DocumentoRepetidoConsulta(const DeclarationKey& declaracao, int especie,
                                   const QString& serie, const QString& numero,
                                   TabelaDocumento tabela, const QString& extra,
                                   const QVariantList& extraBinds) {
    const bool prestados = tabela == TabelaDocumento::Prestados;
    const QString table = prestados ? QStringLiteral("ServPrest") : QStringLiteral("ServTom");
    const QString p = prestados ? QStringLiteral("svp") : QStringLiteral("svt");

    Consulta c;
    QString seriesCondition;
    if (serie.isEmpty()) {
        seriesCondition = QStringLiteral("(s.%1SerDoc is null or s.%1SerDoc = '')").arg(p);
    } else {
        seriesCondition = QStringLiteral("s.%1SerDoc = ?").arg(p);
        c.binds << serie;
    }
    QStringList marks;
    for (const QString& f : FormasDoNumero(numero)) {
        marks << QStringLiteral("?");
        c.binds << f;
    }
    c.binds << extraBinds;

    // Every match found through the index on (declarant, kind, series,
    // number) is then kept only when it belongs to the current declaration
    // of its competence. No "order by": sorting by competence would lead the
    // engine to walk the declarant's whole history in key order instead.
    c.sql =
        QStringLiteral(
            "select s.ctrInscMun, s.dcmCompet, s.dcmSeq from %1 s where s.ctrInscMun = %2 and "
            "s.%3EspDoc = %4 and %5 and s.%3NumDoc in (%6) and (s.dcmSeq = (select max(d.dcmSeq) "
            "from DclMensal d where d.ctrInscMun = s.ctrInscMun and d.dcmCompet = s.dcmCompet "
            "and d.dcmSeq > 20) or (s.dcmSeq <= 20 and not exists (select 1 from DclMensal d "
            "where d.ctrInscMun = s.ctrInscMun and d.dcmCompet = s.dcmCompet and d.dcmSeq > "
            "20)))")
            .arg(table)
            .arg(declaracao.inscMun)
            .arg(p)
            .arg(especie)
            .arg(seriesCondition, marks.join(QStringLiteral(", "))) +
        extra;
    return c;
}

Repeticao DocumentoRepetido(Database& db, const DeclarationKey& declaracao, int especie,
                            const QString& serie, const QString& numero, TabelaDocumento tabela,
                            const QString& extra, const QVariantList& extraBinds) {
    return ConsultasDeDocumentos(db).repetido(declaracao, especie, serie, numero, tabela, extra,
                                              extraBinds);
}

Repeticao ConsultasDeDocumentos::repetido(const DeclarationKey& declaracao, int especie,
                                          const QString& serie, const QString& numero,
                                          TabelaDocumento tabela, const QString& extra,
                                          const QVariantList& extraBinds) {
    const Consulta c =
        DocumentoRepetidoConsulta(declaracao, especie, serie, numero, tabela, extra, extraBinds);
    Repeticao r;
    QSqlQuery& q = prepared(c.sql);
    Database::run(q, c.binds);
    // The first match is the earliest one, by competence and sequence.
    int firstInsc = 0, firstCompet = 0, firstSeq = 0;
    while (q.next()) {
        const int insc = q.value(0).toInt();
        const int compet = q.value(1).toInt();
        const int seq = q.value(2).toInt();
        if (r.count++ == 0 || compet < firstCompet || (compet == firstCompet && seq < firstSeq)) {
            firstInsc = insc;
            firstCompet = compet;
            firstSeq = seq;
        }
    }
    q.finish();
    if (r.count == 0) return r;
    if (firstInsc != declaracao.inscMun)
        r.onde = OndeRepetido::OutroDeclarante;
    else if (firstCompet != declaracao.compet)
        r.onde = OndeRepetido::OutraCompetencia;
    else if (firstSeq != declaracao.seq)
        r.onde = OndeRepetido::OutraSequencia;
    else
        r.onde = OndeRepetido::MesmaDeclaracao;
    return r;
}

UltimoDocumento& UltimoDocumentoPrestado() {
    static UltimoDocumento last;
    return last;
}

int ContadorDocumento(Database& db, const BookkeepingKey& key, const QString& table) {
    QString column;
    if (table.compare(QLatin1String("ServPrest"), Qt::CaseInsensitive) == 0)
        column = QStringLiteral("svpSeqDoc");
    else if (table.compare(QLatin1String("ServTom"), Qt::CaseInsensitive) == 0)
        column = QStringLiteral("svtSeqDoc");
    else if (table.compare(QLatin1String("CompImp"), Qt::CaseInsensitive) == 0)
        column = QStringLiteral("cmpSeqDoc");
    else
        throw std::invalid_argument("no document counter in " + table.toStdString());
    return db
        .scalar(QStringLiteral("select coalesce(max(%1), 0) from %2 where %3")
                    .arg(column, table, key.condition()))
        .toInt();
}

double AliquotaMaxima(Database& db) {
    const QVariant max = db.scalar(QStringLiteral("select max(cfgAliqMaxPerm) from Config"));
    return max.isNull() ? HUGE_VAL : max.toDouble();
}

QString AliquotaAcimaDoMaximo(double aliquota, double maxima) {
    if (!(aliquota > maxima)) return {};
    return QStringLiteral("Alíquota maior do que o máximo permitido (%1%).")
        .arg(FormatFloat(QStringLiteral("0.00"), maxima));
}

}  // namespace vardo
