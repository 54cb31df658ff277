/*
 * Answers entry-time questions about fiscal documents. It checks whether a number lies in one of
 * the declarant's authorised DocFisc ranges, which kinds a screen may offer, and whether the same
 * document already sits in the current declaration of some competence. The repetition check
 * expands a number into its zero-padded text forms, binds them into one statement built by
 * DocumentoRepetidoConsulta, and classifies the earliest match with Avalia. ConsultasDeDocumentos
 * keeps prepared statements, ranges and stored number lengths for its own lifetime, while the free
 * functions build everything afresh on each call. The document counter and the rate ceiling
 * complete it.
 */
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

// Empty text is not all digits, and only ASCII 0 to 9 count, so signs, blanks and other scripts'
// digits all fail.
bool AllDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

// A fresh ConsultasDeDocumentos is built for each call, so the ranges it reads are held only for
// this one question.
bool AutorizacaoDocumento(Database& db, int inscMun, int especie, const QString& numero,
                          const QString& serie) {
    return ConsultasDeDocumentos(db).autorizado(inscMun, especie, numero, serie);
}

// Statements are kept by their SQL text: the first request prepares one, and later requests get
// the same query object back, whose address stays put because std::map nodes never move.
QSqlQuery& ConsultasDeDocumentos::prepared(const QString& sql) {
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) it = m_prepared.emplace(sql, m_db.prepare(sql)).first;
    return it->second;
}

bool ConsultasDeDocumentos::autorizado(int inscMun, int especie, const QString& numero,
                                       const QString& serie) {
    // Kind 99 is accepted before the number is looked at, so an empty or non-numeric number passes
    // for it.
    if (especie == EspecieDoc::Outros) return true;
    const QString n = numero.trimmed();
    bool ok = false;
    const qlonglong value = n.toLongLong(&ok);
    // Both checks are needed because toLongLong accepts a leading sign: "+150" converts to 150 but
    // fails AllDigits and is refused, while "0150" passes both and is taken as 150.
    if (!ok || !AllDigits(n))
        Rejeitar(QLatin1Char('\'') + numero + QStringLiteral("' não é um valor válido"));
    auto it = m_faixas.find(inscMun);
    // The declarant's ranges are read on the first question about it and kept for the life of this
    // object. An empty list is kept too, so a declarant without ranges is not queried again.
    if (it == m_faixas.end()) {
        QList<Faixa> faixas;
        QSqlQuery q = m_db.exec(QStringLiteral("select dcfEspDoc, dcfSerie, dcfInicial, dcfFinal "
                                               "from DocFisc where ctrInscMun = %1")
                                    .arg(inscMun));
        // dcfSerie as stored (PostgreSQL pads char columns, as its own
        // comparison ignores): a series with a blank in front is another one.
        const bool pg = m_db.engine() == Engine::PostgreSQL;
        while (q.next()) {
            QString stored = q.value(1).toString();
            if (pg)
                while (stored.endsWith(QLatin1Char(' '))) stored.chop(1);
            faixas.append(
                {q.value(0).toInt(), stored, q.value(2).toLongLong(), q.value(3).toLongLong()});
        }
        it = m_faixas.insert(inscMun, faixas);
    }
    // The typed series is brought to the stored form before comparing, so a typed "1" meets a
    // range stored as "01".
    const QString s = DocFiscSerie(serie);
    // Both bounds are inclusive: a range from 100 to 200 holds 100 and 200 but not 201.
    for (const Faixa& f : *it)
        if (f.especie == especie && f.serie == s && f.inicial <= value && f.final >= value)
            return true;
    return false;
}

void EspeciesAutorizadas(Database& db, int inscMun, QStringList* codes, QStringList* texts) {
    // Kind 99 is always offered, even to a declarant with no DocFisc rows.
    QSet<int> kinds{EspecieDoc::Outros};
    QSqlQuery q =
        db.exec(QStringLiteral("select distinct dcfEspDoc from DocFisc where ctrInscMun = %1")
                    .arg(inscMun));
    while (q.next()) kinds.insert(q.value(0).toInt());
    // The walk goes backwards so that removing an entry does not shift the entries still to be
    // visited. A code that is not an integer is dropped like an unauthorised one. codes is
    // dereferenced and so must be given; texts may be null and only loses an entry where it has
    // one at that index.
    for (qsizetype i = codes->size() - 1; i >= 0; --i) {
        bool ok = false;
        const int code = codes->at(i).trimmed().toInt(&ok);
        if (ok && kinds.contains(code)) continue;
        codes->removeAt(i);
        if (texts && i < texts->size()) texts->removeAt(i);
    }
}

QStringList FormasDoNumero(const QString& numero) {
    // A number that is not all digits, or is wider than the columns, can only match itself and
    // yields just that form, so the result is never empty.
    if (!AllDigits(numero) || numero.size() > kNumberWidth) return {numero};
    QString core = numero;
    while (core.size() > 1 && core.startsWith(QLatin1Char('0'))) core.remove(0, 1);
    QStringList out;
    // Leading zeros were stripped down to at least one character, so "000" becomes "0". Then one
    // form is made per length up to 15: "0012" gives "12", "012" and so on up to thirteen zeros
    // before "12", fourteen forms in all.
    for (QString form = core; form.size() <= kNumberWidth; form.prepend(QLatin1Char('0')))
        out << form;
    return out;
}

namespace {

// The values the repetition query takes, in the order of its marks.
QVariantList BindsDaRepeticao(const QString& serie, const QStringList& formas,
                              const QVariantList& extraBinds) {
    QVariantList binds;
    binds.reserve(formas.size() + extraBinds.size() + 1);
    // The series takes the first mark only when it is given. An empty series is matched by a
    // null-or-blank condition that has no mark, so binding it would shift every value after it.
    if (!serie.isEmpty()) binds << serie;
    for (const QString& f : formas) binds << f;
    binds << extraBinds;
    return binds;
}

}  // namespace

Consulta DocumentoRepetidoConsulta(const DeclarationKey& declaracao, int especie,
                                   const QString& serie, const QString& numero,
                                   TabelaDocumento tabela, const QString& extra,
                                   const QVariantList& extraBinds, const QStringList* formas) {
    const bool prestados = tabela == TabelaDocumento::Prestados;
    const QString table = prestados ? QStringLiteral("ServPrest") : QStringLiteral("ServTom");
    const QString p = prestados ? QStringLiteral("svp") : QStringLiteral("svt");

    // Declarant and kind are written into the text itself, while the series, the number forms and
    // the extra values go through marks.
    Consulta c;
    // todas must live as long as usadas, which may refer to it. When formas is given, numero is
    // not used at all.
    const QStringList todas = formas ? QStringList() : FormasDoNumero(numero);
    const QStringList& usadas = formas ? *formas : todas;
    c.binds = BindsDaRepeticao(serie, usadas, extraBinds);
    const QString seriesCondition =
        serie.isEmpty() ? QStringLiteral("(s.%1SerDoc is null or s.%1SerDoc = '')").arg(p)
                        : QStringLiteral("s.%1SerDoc = ?").arg(p);
    QStringList marks;
    // One mark per form keeps the IN list and the values from BindsDaRepeticao the same length.
    // repetido returns before building a statement with no forms, and FormasDoNumero never yields
    // none.
    for (qsizetype i = 0; i < usadas.size(); ++i) marks << QStringLiteral("?");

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

namespace {

// Where the first of the matches a repetition query found lies, seen from the
// declaration being entered.
Repeticao Avalia(QSqlQuery& q, const DeclarationKey& declaracao) {
    Repeticao r;
    // The first match is the earliest one, by competence and sequence.
    int firstInsc = 0, firstCompet = 0, firstSeq = 0;
    while (q.next()) {
        const int insc = q.value(0).toInt();
        const int compet = q.value(1).toInt();
        const int seq = q.value(2).toInt();
        // The first row is taken unconditionally, since count is still 0 before the increment. A
        // later row replaces it only with a lower competence, or an equal competence and lower
        // sequence, so ties keep the row read first.
        if (r.count++ == 0 || compet < firstCompet || (compet == firstCompet && seq < firstSeq)) {
            firstInsc = insc;
            firstCompet = compet;
            firstSeq = seq;
        }
    }
    // finish releases the result so that repetido can run the same prepared query again.
    q.finish();
    if (r.count == 0) return r;
    // Tested from the widest difference inward, so a match of another declarant counts as such
    // even if its competence also differs. Entering declarant 5, competence 10, sequence 1, an
    // earliest match at 5, 9, 1 gives OutraCompetencia.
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

}  // namespace

Repeticao DocumentoRepetido(Database& db, const DeclarationKey& declaracao, int especie,
                            const QString& serie, const QString& numero, TabelaDocumento tabela,
                            const QString& extra, const QVariantList& extraBinds) {
    const Consulta c =
        DocumentoRepetidoConsulta(declaracao, especie, serie, numero, tabela, extra, extraBinds);
    // The statement is run without preparing or caching it, with every form of the number.
    QSqlQuery q = db.exec(c.sql, c.binds);
    return Avalia(q, declaracao);
}

Repeticao ConsultasDeDocumentos::repetido(const DeclarationKey& declaracao, int especie,
                                          const QString& serie, const QString& numero,
                                          TabelaDocumento tabela, const QString& extra,
                                          const QVariantList& extraBinds) {
    // Only the forms of a length some document of the kind and series has
    // can match; a document usually has one, so this is one probe instead of
    // fifteen. The number asked about is taken as stored from now on, since
    // the caller stores it when it is no repetition.
    const bool prestados = tabela == TabelaDocumento::Prestados;
    // try_emplace leaves an existing set untouched and reports whether the key is new, so the
    // lengths are read from the table once per table, declarant, kind and series.
    auto [it, novo] = m_comprimentos.try_emplace({int(tabela), declaracao.inscMun, especie, serie});
    if (novo) {
        const QString p = prestados ? QStringLiteral("svp") : QStringLiteral("svt");
        QSqlQuery q = m_db.exec(
            QStringLiteral("select distinct length(%1NumDoc) from %2 where ctrInscMun = %3 and "
                           "%1EspDoc = %4 and %5")
                .arg(p, prestados ? QStringLiteral("ServPrest") : QStringLiteral("ServTom"))
                .arg(declaracao.inscMun)
                .arg(especie)
                .arg(serie.isEmpty() ? QStringLiteral("(%1SerDoc is null or %1SerDoc = '')").arg(p)
                                     : QStringLiteral("%1SerDoc = ?").arg(p)),
            serie.isEmpty() ? QVariantList() : QVariantList{serie});
        while (q.next()) it->second.insert(q.value(0).toInt());
    }
    QStringList formas;
    // If every stored number of this kind and series has 6 characters, "12" keeps only "000012":
    // one probe instead of fourteen.
    for (const QString& f : FormasDoNumero(numero))
        if (it->second.contains(int(f.size()))) formas << f;
    // The number's own length is recorded even when no form survived, so a later equal number is
    // probed once the caller has stored this one.
    it->second.insert(int(numero.size()));
    // No stored number has the length of any form, so none can be equal. An empty Repeticao (count
    // 0, Nenhum) is returned without touching the database.
    if (formas.isEmpty()) return {};
    // The statement's text depends only on these; it is built once for them.
    auto [texto, novoTexto] = m_textos.try_emplace(
        {int(tabela), declaracao.inscMun, especie, serie.isEmpty(), int(formas.size()), extra});
    // On a new key the text is built with these forms and prepared. Declarant and kind are written
    // into it, which is why they belong to the key, while the series, forms and extra values are
    // bound anew on each run.
    if (novoTexto)
        texto->second = &prepared(DocumentoRepetidoConsulta(declaracao, especie, serie, numero,
                                                            tabela, extra, extraBinds, &formas)
                                      .sql);
    QSqlQuery& q = *texto->second;
    // The values are bound in the same order in which the statement's marks were laid out.
    Database::run(q, BindsDaRepeticao(serie, formas, extraBinds));
    return Avalia(q, declaracao);
}

UltimoDocumento& UltimoDocumentoPrestado() {
    // The object is created on the first call and shared by every caller until the program ends.
    static UltimoDocumento last;
    return last;
}

int ContadorDocumento(Database& db, const BookkeepingKey& key, const QString& table) {
    QString column;
    // The table name is compared case-insensitively, and any table other than the three throws
    // std::invalid_argument before the database is reached.
    if (table.compare(QLatin1String("ServPrest"), Qt::CaseInsensitive) == 0)
        column = QStringLiteral("svpSeqDoc");
    else if (table.compare(QLatin1String("ServTom"), Qt::CaseInsensitive) == 0)
        column = QStringLiteral("svtSeqDoc");
    else if (table.compare(QLatin1String("CompImp"), Qt::CaseInsensitive) == 0)
        column = QStringLiteral("cmpSeqDoc");
    else
        throw std::invalid_argument("no document counter in " + table.toStdString());
    // coalesce turns the maximum over no rows into 0, so the first new document gets 1.
    return db
        .scalar(QStringLiteral("select coalesce(max(%1), 0) from %2 where %3")
                    .arg(column, table, key.condition()))
        .toInt();
}

double AliquotaMaxima(Database& db) {
    const QVariant max = db.scalar(QStringLiteral("select max(cfgAliqMaxPerm) from Config"));
    // max over an empty Config, or over nulls only, is null. HUGE_VAL then keeps every finite rate
    // within the ceiling.
    return max.isNull() ? HUGE_VAL : max.toDouble();
}

QString AliquotaAcimaDoMaximo(double aliquota, double maxima) {
    // The test is written as "not greater", so a rate equal to the ceiling, or a NaN rate, gives
    // no message.
    if (!(aliquota > maxima)) return {};
    return QStringLiteral("Alíquota maior do que o máximo permitido (%1%).")
        .arg(FormatFloat(QStringLiteral("0.00"), maxima));
}

}  // namespace vardo
