/*
 * Sets the field handlers for the micro-enterprise disqualification on the monthly declaration
 * row. The checkbox handler stores "V" or "F", warns when the box is newly ticked, and clears the
 * four detail fields when it is unticked. The date handler only warns, and never refuses, when the
 * date's month differs from the competence.
 */
#include "rules/DesenqMERules.h"

#include "Interaction.h"
#include "rules/Competencia.h"
#include "rules/FieldHandlers.h"

namespace vardo {

bool Desenquadrada(const Dataset& dclMensal) {
    return dclMensal.value(QStringLiteral("dcmDesenqME")).toString().trimmed() ==
           QLatin1String("V");
}

void DesenqMERules::attach(Dataset& ds) {
    ds.setRules(this);
    Dataset* d = &ds;
    ds.setFieldHandler(
        QStringLiteral("dcmDesenqME"), {[this, d](const QString& text) {
            const bool on = text.trimmed() == QLatin1String("V");
            // The check compares against the stored value, so the warning shows only when the box
            // goes from unticked to ticked.
            if (on && !Desenquadrada(*d))
                m_ui.warn(QStringLiteral(
                    "Atenção: o fechamento de uma declaração com desenquadramento assinalado é "
                    "definitivo, e impede a criação de nova declaração de micro empresa."));
            if (!on)
                for (const char* c :
                     {"dcmDtDesenqME", "dcmRecTribME", "dcmAliqME", "dcmMotDesenqME"})
                    d->setValue(QLatin1String(c), QVariant());
            return QVariant(on ? QStringLiteral("V") : QStringLiteral("F"));
        }});
    ds.setFieldHandler(QStringLiteral("dcmDtDesenqME"), {[this](const QString& text) {
                           const QVariant date = DataSetText(text);
                           // AnoMes yields YYYYMM, so any day of the competence month passes:
                           // 2024-03-31 against 202403 gives no warning.
                           if (!date.isNull() && AnoMes(date.toDate()) != m_key.compet)
                               m_ui.warn(
                                   QStringLiteral("Atenção! A data de desenquadramento é "
                                                  "diferente da competência atual."));
                           return date;
                       }});
    for (const char* c : {"dcmRecTribME", "dcmAliqME"})
        ds.setFieldHandler(QLatin1String(c),
                           {[](const QString& t) { return SetTextGlobal(t); }, {}});
}

}  // namespace vardo
