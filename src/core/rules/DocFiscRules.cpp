#include "DocFiscRules.h"

#include "Clock.h"
#include "model/Reopen.h"
#include "rules/ListaDeErros.h"

#include <limits>

namespace vardo {

namespace {

bool AllDigits(const QString& text) {
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return !text.isEmpty();
}

// Four digits of year from the two the authorisation carries.
int AuthorisationYear(const QString& aut) {
    bool ok = false;
    int yy = aut.right(2).toInt(&ok);
    if (!ok || yy < 0) yy = 0;
    return yy >= 50 ? 1900 + yy : 2000 + yy;
}

}  // namespace

QString DocFiscAutSetText(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char(' '));
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    if (slash >= 0) t = t.left(slash) + t.mid(slash + 1, 2).rightJustified(2, QLatin1Char('0'));
    return t;
}

QString DocFiscAutGetText(const QVariant& value) {
    // A char column may come back padded; the year is the last two digits
    // typed, not the padding.
    const QString s = value.toString().trimmed();
    if (s.isEmpty()) return {};
    const QString number = s.size() > 2 ? s.left(s.size() - 2).trimmed() : QString();
    return number.rightJustified(6, QLatin1Char(' ')) + QLatin1Char('/') + s.right(2);
}

QVariant DocFiscNumeroSetText(const QString& text) {
    if (text.size() > 11) Rejeitar(QStringLiteral("O Campo informado não pode exceder 11 dígitos"));
    const QString t = text.trimmed();
    if (t.isEmpty()) return QVariant();
    // The column holds a 32-bit integer: a larger number would be stored
    // wrapped around, so it is refused instead of silently changed.
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok || !AllDigits(t) || n > std::numeric_limits<qint32>::max())
        Rejeitar(QLatin1Char('\'') + text + QStringLiteral("' não é um valor válido"));
    return int(n);
}

QString DocFiscSerie(const QString& text) {
    QString s = text.trimmed().toUpper();
    if (s == QStringLiteral("ÚNICA")) return QStringLiteral("UNICA");
    bool ok = false;
    if (s.size() == 1 && s.toInt(&ok) < 10 && ok) s.prepend(QLatin1Char('0'));
    return s;
}

void DocFiscRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFilter({{QStringLiteral("ctrInscMun"), m_inscMun}});
    ds.setFieldHandler(QStringLiteral("dcfAut"),
                       {[](const QString& t) {
                            const QString aut = DocFiscAutSetText(t);
                            return aut.isEmpty() ? QVariant() : QVariant(aut);
                        },
                        [](const QVariant& v, bool) { return DocFiscAutGetText(v); }});
    for (const char* column : {"dcfInicial", "dcfFinal"})
        ds.setFieldHandler(QLatin1String(column),
                           {[](const QString& t) { return DocFiscNumeroSetText(t); }, {}});
}

void DocFiscRules::onNewRecord(Dataset& ds) {
    ds.setValue(QStringLiteral("ctrInscMun"), m_inscMun);
}

void DocFiscRules::beforePost(Dataset& ds) {
    const QVariant kind = ds.value(QStringLiteral("dcfEspDoc"));
    if (kind.isNull())
        Rejeitar(QStringLiteral("Preencha a espécie do documento fiscal autorizado"));
    // Kind 4 was split into the booklet and continuous-form models; rows that
    // already hold it may stay, new ones must use the new kinds.
    if (ds.state() == Dataset::State::Insert && kind.toInt() == 4)
        Rejeitar(QStringLiteral(
            "Esta espécie não deve ser utilizada. Selecione as opções \"Modelo 1 ou 1A Talão\" ou "
            "\"Modelo 1 ou 1A Form. Contínuo\". Se estas opções não estiverem disponíveis, "
            "atualize as tabelas do sistema utilizando as funções Ferramentas/Atualizar "
            "tabelas..."));

    const QString serie = DocFiscSerie(ds.value(QStringLiteral("dcfSerie")).toString());
    if (serie.isEmpty()) Rejeitar(QStringLiteral("Falta série do documento"));
    // Both characters must be digits: "+1" would read as a number but is no
    // series the documents carry.
    if (serie != QLatin1String("UNICA") && (serie.size() != 2 || !AllDigits(serie)))
        Rejeitar(QStringLiteral("Série do documento inválida"));
    ds.setValue(QStringLiteral("dcfSerie"), serie);

    const QVariant inicial = ds.value(QStringLiteral("dcfInicial"));
    const QVariant final_ = ds.value(QStringLiteral("dcfFinal"));
    if (inicial.isNull() || inicial.toInt() <= 0)
        Rejeitar(QStringLiteral("Número inicial inválido"));
    if (final_.isNull() || final_.toInt() <= 0) Rejeitar(QStringLiteral("Número final inválido"));
    if (inicial.toInt() >= final_.toInt())
        Rejeitar(QStringLiteral("Número inicial maior do que o número final"));

    const QString aut = ds.value(QStringLiteral("dcfAut")).toString().trimmed();
    if (aut.isEmpty()) Rejeitar(QStringLiteral("Falta informar o número da autorização"));

    // Another range of the same kind and series sharing a number; the row
    // being edited is left out by the key it had when the edit began.
    QString sql = QStringLiteral(
                      "select count(*) from DocFisc where ctrInscMun = %1 and dcfEspDoc = %2 and "
                      "trim(dcfSerie) = ? and dcfInicial <= %3 and dcfFinal >= %4")
                      .arg(m_inscMun)
                      .arg(kind.toInt())
                      .arg(final_.toInt())
                      .arg(inicial.toInt());
    QVariantList binds{serie};
    if (ds.state() == Dataset::State::Edit) {
        sql += QStringLiteral(" and not (dcfEspDoc = ? and trim(dcfSerie) = ? and dcfInicial = ?)");
        binds << ds.oldValue(QStringLiteral("dcfEspDoc"))
              << ds.oldValue(QStringLiteral("dcfSerie")).toString().trimmed()
              << ds.oldValue(QStringLiteral("dcfInicial"));
    }
    if (ds.db().scalar(sql, binds).toInt() > 0)
        Rejeitar(QStringLiteral(
            "A faixa de números informada coincide (parcial ou totalmente) com outra autorização "
            "do declarante"));

    if (AuthorisationYear(aut) > Clock::today().year())
        Rejeitar(QStringLiteral("O ano da autorização não pode ser superior a data atual."));

    ReopenDeclarant(ds.db(), m_ui, m_inscMun);
}

void DocFiscRules::beforeDelete(Dataset& ds) {
    ReopenDeclarant(ds.db(), m_ui, m_inscMun);
}

}  // namespace vardo
