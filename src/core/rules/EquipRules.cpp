/*
 * Keeps fiscal-coupon machines (Equip) and their day rows (EquipDia) consistent with the open
 * declaration. EquipRules validates a machine before post and reopens the declaration when a
 * competence is open. After post, when the coupon bookkeeping is editable, it gives a new machine
 * one zeroed row per day of the month and zeroes the figures of unused counters. EquipDiaRules
 * fills empty figures with 0 and refuses discounts plus cancellations above a counter's value.
 * ExcluiMaquina deletes a machine, in one transaction, only when no other declaration has readings
 * of it.
 */
#include "rules/EquipRules.h"

#include "Interaction.h"
#include "Session.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"
#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <QDate>
#include <QStringList>

#include <cmath>

namespace vardo {

namespace {

// ("maqNumCtd", 3) gives "maqNumCtd3"; every counter column of Equip and EquipDia is named this
// way.
QString Campo(const char* prefix, int contador) {
    return QLatin1String(prefix) + QString::number(contador);
}

// Throws a ColumnRejection tied to the column, so the refusal points at the offending field.
[[noreturn]] void Recusa(const Dataset& ds, const QString& message, const QString& column) {
    throw ColumnRejection(message, ds.column(column));
}

long long Centavos(const QVariant& v) {
    return std::llround(v.toDouble() * 100);
}

// The fiscal-coupon bookkeeping of the open declaration.
BookkeepingKey Cupom(const BookkeepingKey& key) {
    // Same declarant, competence and sequence as the open bookkeeping, with the coupon kind and
    // sub-declaration 0.
    return {key.inscMun, key.compet, key.seq, TipoEsc::Cupom, 0};
}

// Clears the figures of the counters not in use in the machine's day rows of
// the bookkeeping.
void LimpaContadoresSemUso(Database& db, const BookkeepingKey& cupom, const Dataset& maquina) {
    QStringList sets;
    for (int i = 1; i <= kContadores; ++i)
        if (!ContadorEmUso(maquina.value(Campo("maqNumCtd", i))))
            for (const char* prefix : {"mqdValCtd", "mqdDesc", "mqdCanc"})
                sets << Campo(prefix, i) + QStringLiteral(" = 0");
    // There is nothing to update when every counter is in use.
    if (sets.isEmpty()) return;
    // The machine number is matched with rtrim on the column and a trimmed value, so padding on
    // either side does not miss rows.
    db.exec(QStringLiteral("update EquipDia set %1 where %2 and rtrim(maqNum) = ?")
                .arg(sets.join(QStringLiteral(", ")), cupom.condition()),
            {maquina.value(QStringLiteral("maqNum")).toString().trimmed()});
}

}  // namespace

bool ContadorEmUso(const QVariant& numero) {
    bool whole = false;
    const int n = numero.toString().trimmed().toInt(&whole);
    // A blank, "0" or non-numeric number is not in use; " 7 " is.
    return whole && n != 0;
}

QString PaginaDoContador(const Dataset& maquinas, int contador) {
    // With no current row (current() below 0) the caption is empty.
    if (maquinas.current() < 0) return {};
    const QVariant numero = maquinas.value(Campo("maqNumCtd", contador));
    return ContadorEmUso(numero) ? numero.toString().trimmed() : QString();
}

void EquipRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setOrder({QStringLiteral("maqNum")});
    for (int i = 1; i <= kContadores; ++i)
        ds.setFieldHandler(Campo("maqAliqCtd", i), {.setText = SetTextGlobal});
    ds.setFieldHandler(
        QStringLiteral("maqCNPJCred"),
        {.getText = [](const QVariant& v, bool editing) { return CNPJCPFGetText(v, editing); }});
}

void EquipRules::beforePost(Dataset& ds) {
    const QString numero = QStringLiteral("maqNum");
    if (Blank(ds.value(numero)))
        Recusa(ds, NaoInformado(QStringLiteral("Número da Maquina")), numero);
    // Only a new machine's number is trimmed; an existing row keeps its key as stored.
    if (ds.state() == Dataset::State::Insert)
        ds.setValue(numero, ds.value(numero).toString().trimmed());
    for (int i = 1; i <= kContadores; ++i) {
        const bool temNumero = !Blank(ds.value(Campo("maqNumCtd", i)));
        const bool temAliquota = !ds.value(Campo("maqAliqCtd", i)).isNull();
        // A number without a rate is refused on the rate field, and a rate without a number on the
        // number field. The number counts as present when not blank, the rate when not null.
        if (temNumero != temAliquota)
            Recusa(ds, QString::fromUtf8("É obrigatório o preenchimento de número e alíquota."),
                   Campo(temNumero ? "maqAliqCtd" : "maqNumCtd", i));
    }
    const QString cnpj = ds.value(QStringLiteral("maqCNPJCred")).toString().trimmed();
    // A non-empty CNPJ must have exactly 14 characters before ValidaCNPJCPF sees it.
    if (!cnpj.isEmpty() && cnpj.size() != 14)
        Recusa(ds, QString::fromUtf8("CNPJ inválido"), QStringLiteral("maqCNPJCred"));
    if (!ValidaCNPJCPF(cnpj, true))
        Recusa(ds, QString::fromUtf8("CNPJ/CPF inválido"), QStringLiteral("maqCNPJCred"));
    // The machine's figures enter the open declaration's tax.
    if (m_key.compet) ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

void EquipRules::afterPost(Dataset& ds) {
    // Competence 0 means no open declaration, so no day rows are touched.
    if (!m_key.compet) return;
    Database& db = ds.db();
    const BookkeepingKey cupom = Cupom(m_key);
    // Only a bookkeeping that may change takes the machine's days.
    const QVariant state =
        db.scalar(QStringLiteral("select escSituacao from Escrit where ") + cupom.condition());
    // Without a coupon bookkeeping, or with one whose state allows no edits, EquipDia is left
    // alone.
    if (state.isNull() || !Situacao(state.toString()).Editavel()) return;
    if (ds.state() == Dataset::State::Insert) {
        // Rows left without a machine by an interrupted registration go first.
        db.exec(QStringLiteral("delete from EquipDia where ctrInscMun = %1 and (maqNum is null or "
                               "trim(maqNum) = '')")
                    .arg(m_key.inscMun));
        QStringList zeros;
        // There are thirty zeros, one per column in cols (three prefixes by ten counters), so the
        // value list matches the column list.
        for (int i = 0; i < 3 * kContadores; ++i) zeros << QStringLiteral("0");
        QStringList cols;
        for (const char* prefix : {"mqdValCtd", "mqdDesc", "mqdCanc"})
            for (int i = 1; i <= kContadores; ++i) cols << Campo(prefix, i);
        QSqlQuery insert = db.prepare(
            QStringLiteral("insert into EquipDia (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                           "escNumSubDecl, maqNum, mqdDia, %1) values (%2, %3, %4, %5, %6, ?, ?, "
                           "%7)")
                .arg(cols.join(QStringLiteral(", ")))
                .arg(cupom.inscMun)
                .arg(cupom.compet)
                .arg(cupom.seq)
                .arg(cupom.tipoEsc)
                .arg(cupom.subDecl)
                .arg(zeros.join(QStringLiteral(", "))));
        const QString maquina = ds.value(QStringLiteral("maqNum")).toString().trimmed();
        // The competence is read as year times 100 plus month, and the month's length decides the
        // row count: a 29-day February gets 29 rows.
        const int dias = QDate(m_key.compet / 100, m_key.compet % 100, 1).daysInMonth();
        // The insert is prepared once and run per day, with the machine and the day bound.
        for (int dia = 1; dia <= dias; ++dia) Database::run(insert, {maquina, dia});
    }
    // This runs after every post, insert or edit, so clearing a counter's number zeroes its
    // figures in the day rows.
    LimpaContadoresSemUso(db, cupom, ds);
}

QString EquipRules::onPostError(Dataset&, const DbError& e) {
    // Only a duplicate key gets a message; any other error returns an empty string.
    return e.isDuplicateKey() ? QString::fromUtf8("Esta Máquina já foi incluída.") : QString();
}

void EquipDiaRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setOrder({QStringLiteral("maqNum"), QStringLiteral("mqdDia")});
    for (const char* prefix : {"mqdValCtd", "mqdDesc", "mqdCanc"})
        for (int i = 1; i <= kContadores; ++i)
            ds.setFieldHandler(Campo(prefix, i), {.setText = SetTextGlobal});
}

void EquipDiaRules::beforePost(Dataset& ds) {
    // ExigeEditavel runs before any value is changed.
    ExigeEditavel(ds.db(), m_key);
    for (const char* prefix : {"mqdValCtd", "mqdDesc", "mqdCanc"})
        for (int i = 1; i <= kContadores; ++i)
            if (ds.value(Campo(prefix, i)).isNull()) ds.setValue(Campo(prefix, i), 0.0);
    // A counter's value must be at least its discount plus its cancellation, in cents; the refusal
    // points at the cancellation field.
    for (int i = 1; i <= kContadores; ++i)
        if (Centavos(ds.value(Campo("mqdValCtd", i))) <
            Centavos(ds.value(Campo("mqdDesc", i))) + Centavos(ds.value(Campo("mqdCanc", i))))
            Recusa(ds,
                   QString::fromUtf8(
                       "A soma do Desconto e do Cancelado não pode ser superior ao Valor"),
                   Campo("mqdCanc", i));
    // The declaration is reopened only after every check above has passed.
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

void ExcluiMaquina(Database& db, Interaction& ui, const BookkeepingKey& key,
                   const QString& maqNum) {
    // Only rows of another competence or sequence block the deletion; this declaration's rows are
    // deleted below.
    const QString maquina = maqNum.trimmed();
    // Another declaration's readings of the machine, even of this month's
    // sent one, keep it.
    if (db.count(QStringLiteral("select count(*) from EquipDia where ctrInscMun = %1 and "
                                "rtrim(maqNum) = ? and (dcmCompet <> %2 or dcmSeq <> %3)")
                     .arg(key.inscMun)
                     .arg(key.compet)
                     .arg(key.seq),
                 {maquina}) > 0)
        Rejeitar(
            QString::fromUtf8("Esta máquina não pode ser excluída, pois já existem "
                              "declarações fechadas com movimento para ela."));
    // Deleting the day rows, reopening and deleting the machine all happen inside one transaction,
    // committed only at the end.
    Transaction t(db);
    // Deletes the machine's day rows of every bookkeeping of this declaration, before the machine
    // itself.
    db.exec(QStringLiteral("delete from EquipDia where %1 and rtrim(maqNum) = ?")
                .arg(key.declaration().condition()),
            {maquina});
    ReopenDeclaration(db, ui, key.declaration());
    db.exec(QStringLiteral("delete from Equip where ctrInscMun = %1 and rtrim(maqNum) = ?")
                .arg(key.inscMun),
            {maquina});
    t.commit();
}

FrameOutcome ExcluiMaquinaNaTela(const FrameContext& ctx) {
    Dataset& maquinas = ctx.rows;
    // When the screen is not editable or no row is selected, nothing happens.
    if (!ctx.editable || maquinas.current() < 0) return {};
    if (!ctx.ui.confirm(QString::fromUtf8(
            "Ao excluir uma máquina, serão excluídas quaisquer referências a esta máquina em "
            "declarações que estejam abertas. Deseja realmente excluir a máquina selecionada?")))
        return {};
    ExcluiMaquina(ctx.session.db(), ctx.ui, ctx.key,
                  maquinas.value(QStringLiteral("maqNum")).toString());
    // stored = true reports that the database changed.
    return {.stored = true};
}

}  // namespace vardo
