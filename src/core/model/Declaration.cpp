/*
 * Implements the sequence and state texts and builds SQL where-clauses from keys; BookkeepingKey
 * reuses its declaration's condition and appends its two own columns.
 */
#include "Declaration.h"

namespace vardo {

bool IsRectifying(int seq) {
    return seq > 20;
}
bool IsComplementary(int seq) {
    return seq >= 1 && seq <= 20;
}

QString SequenceText(int seq) {
    if (seq == 0) return QStringLiteral("Original");
    if (IsComplementary(seq)) return QStringLiteral("Complementar %1").arg(seq);
    // Rectifying numbering restarts at 1: seq 21 gives "Retificadora 1", seq 23 "Retificadora 3".
    if (IsRectifying(seq)) return QStringLiteral("Retificadora %1").arg(seq - 20);
    // Negative sequences fit no kind and give an empty text.
    return {};
}

QString SequenceKindText(int seq) {
    if (seq == 0) return QStringLiteral("Normal");
    if (IsComplementary(seq)) return QStringLiteral("Complementar");
    if (IsRectifying(seq)) return QStringLiteral("Retificadora");
    return {};
}

QString StateText(const QString& letter) {
    const QString l = letter.trimmed();
    if (l == Situacao::Aberta) return QStringLiteral("Aberta");
    if (l == Situacao::Fechada) return QStringLiteral("Fechada");
    if (l == Situacao::Preparada) return QStringLiteral("Preparada");
    if (l == Situacao::Enviada) return QStringLiteral("Enviada");
    if (l == Situacao::Retificada) return QStringLiteral("Retificada");
    return {};
}

bool Situacao::Editavel() const {
    // The constructor trimmed the letter, so a padded stored " P" still counts as prepared.
    return m_letra == Aberta || m_letra == Preparada;
}

QString DeclarationKey::condition(const QString& alias) const {
    // The alias is pasted in as given, so it must carry its own dot; inscMun 5, compet 202401, seq
    // 0 give "ctrInscMun = 5 and dcmCompet = 202401 and dcmSeq = 0".
    return QStringLiteral("%1ctrInscMun = %2 and %1dcmCompet = %3 and %1dcmSeq = %4")
        .arg(alias)
        .arg(inscMun)
        .arg(compet)
        .arg(seq);
}

QString BookkeepingKey::condition(const QString& alias) const {
    return declaration().condition(alias) +
           QStringLiteral(" and %1escTipoEsc = %2 and %1escNumSubDecl = %3")
               .arg(alias)
               .arg(tipoEsc)
               .arg(subDecl);
}

}  // namespace vardo
