/*
 * Keeps a declarant's register of service takers and providers. attach limits the dataset to the
 * declarant's rows and installs the entry and display handlers. beforeOpen reads the highest
 * sequence number already saved, and onNewRecord numbers each appended row after it. beforePost
 * checks the type, the CNPJ/CPF and the municipal registration, refuses a second row of the same
 * type for the same party on insert, and then reopens the declarant. Deleting a row reopens the
 * declarant as well.
 */
#include "CadTomPrestRules.h"

#include "model/Reopen.h"
#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

namespace vardo {

void CadTomPrestRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFilter({{QStringLiteral("ctrInscMun"), m_inscMun}});
    // Only a display handler is set here, so the CNPJ/CPF is stored as typed until beforePost
    // reduces it to its digits.
    ds.setFieldHandler(QStringLiteral("tpsCNPJCPF"), {{}, [](const QVariant& v, bool editing) {
                                                          return CNPJCPFGetText(v, editing);
                                                      }});
    ds.setFieldHandler(
        QStringLiteral("tpsInscMun"),
        {[](const QString& t) { return fqtpsInscMunSetText(t); },
         [](const QVariant& v, bool editing) { return InscMunGetText(v, editing); }});
    // The type is stored upper-cased, or null when nothing is typed. While editing it shows the
    // raw letter; otherwise "T" and "P" show their words, and any other stored letter shows blank.
    ds.setFieldHandler(
        QStringLiteral("tpsTipo"),
        {[](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t.toUpper()); },
         [](const QVariant& v, bool editing) {
             const QString t = v.toString().trimmed();
             if (editing) return t;
             if (t == QLatin1String("T")) return QStringLiteral("Tomador");
             if (t == QLatin1String("P")) return QStringLiteral("Prestador");
             return QString();
         }});
}

void CadTomPrestRules::beforeOpen(Dataset& ds) {
    // With no rows the max is null and toInt gives 0, so the first appended row gets sequence 1.
    m_lastSeq =
        ds.db()
            .scalar(QStringLiteral("select max(tpsSeq) from CadTomPrest where ctrInscMun = %1")
                        .arg(m_inscMun))
            .toInt();
}

void CadTomPrestRules::onNewRecord(Dataset& ds) {
    ds.setValue(QStringLiteral("ctrInscMun"), m_inscMun);
    // The counter is only raised here, never lowered. A row appended and then cancelled leaves its
    // number unused until beforeOpen reads the max again.
    ds.setValue(QStringLiteral("tpsSeq"), ++m_lastSeq);
}

void CadTomPrestRules::beforePost(Dataset& ds) {
    const QString tipo = ds.value(QStringLiteral("tpsTipo")).toString().trimmed();
    if (tipo.isEmpty()) Rejeitar(QStringLiteral("Preencha o Tipo do Declarante"));

    const QString cnpj = ds.value(QStringLiteral("tpsCNPJCPF")).toString();
    // The number is validated in the form it was typed, and only then stored as digits alone, so
    // punctuation never reaches the duplicate query below.
    if (!ValidaCNPJCPF(cnpj, false)) Rejeitar(QStringLiteral("CNPJ/CPF inválido"));
    ds.setValue(QStringLiteral("tpsCNPJCPF"), SoNumeros(cnpj));

    const QVariant insc = ds.value(QStringLiteral("tpsInscMun"));
    // A null registration is checked as empty text, and a stored one in its decimal form.
    if (!ValidaInscMun(insc.isNull() ? QString() : QString::number(insc.toInt()), true))
        Rejeitar(
            QStringLiteral("Inscrição Municipal não é válida ou é de outro município. Se não for "
                           "inscrição de Quelmar, digite apenas o CNPJ/CPF"));

    // Only new rows are checked. The query counts the declarant's other rows (tpsSeq differs) of
    // the same type that share either the CNPJ/CPF digits or, when one is given, the registration.
    // The %1 and %2 are filled in before the two bound values.
    if (ds.state() == Dataset::State::Insert) {
        const int seq = ds.value(QStringLiteral("tpsSeq")).toInt();
        const QString sameParty = QStringLiteral(
            "select count(*) from CadTomPrest where ctrInscMun = %1 and tpsSeq <> %2 and tpsTipo = "
            "? and ");
        Database& db = ds.db();
        if (db.scalar(sameParty.arg(m_inscMun).arg(seq) + QStringLiteral("tpsCNPJCPF = ?"),
                      {tipo, SoNumeros(cnpj)})
                    .toInt() > 0 ||
            (!insc.isNull() &&
             db.scalar(sameParty.arg(m_inscMun).arg(seq) + QStringLiteral("tpsInscMun = ?"),
                       {tipo, insc})
                     .toInt() > 0))
            Rejeitar(QStringLiteral("Já existe registro com este CNPJ/CPF"));
    }
    // Reopening comes after every check, so a refused row reopens nothing.
    ReopenDeclarant(ds.db(), m_ui, m_inscMun);
}

void CadTomPrestRules::beforeDelete(Dataset& ds) {
    ReopenDeclarant(ds.db(), m_ui, m_inscMun);
}

}  // namespace vardo
