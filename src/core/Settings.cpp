/*
 * Holds the installation settings, starting from built-in defaults that an optional ini file can
 * override. load() returns the defaults when there is no file and nothing when the file cannot be
 * read. Otherwise it lets apply() copy the text keys, then checks the public-body lines and the
 * numeric keys. The first invalid value stops the load with its reason.
 */
#include "Settings.h"

#include "IniFile.h"

#include <QFileInfo>

namespace vardo {

// The defaults include nine public bodies, each with an empty third field.
Settings::Settings()
    : receptionHost(QStringLiteral("127.0.0.1")),
      supportEmail(QStringLiteral("vardo@quelmar.rs.gov.br")),
      supportPhone(QStringLiteral("(51)3289-0000")),
      authorityWebsite(QStringLiteral("http://www.quelmar.rs.gov.br/vardo")),
      publicBodies({
          {10000127, QStringLiteral("Câmara Municipal de Quelmar"), {}},
          {10000224, QStringLiteral("Companhia Municipal de Ônibus de Quelmar"), {}},
          {10000321, QStringLiteral("Departamento Municipal de Água e Esgotos"), {}},
          {10000429, QStringLiteral("Departamento Municipal de Habitação"), {}},
          {10000526, QStringLiteral("Departamento Municipal de Limpeza Urbana"), {}},
          {10000623, QStringLiteral("Empresa Municipal de Turismo de Quelmar"), {}},
          {10000720, QStringLiteral("Empresa de Trânsito e Transporte de Quelmar"), {}},
          {10000828, QStringLiteral("Fundação de Educação Social e Comunitária"), {}},
          {10000925, QStringLiteral("Prefeitura Municipal de Quelmar"), {}},
      }) {}

std::optional<Settings> Settings::load(const QString& path, QString* error) {
    Settings s;
    // A missing file is not an error; the defaults are returned.
    if (!QFileInfo::exists(path)) return s;
    QString why;
    auto ini = IniFile::load(path, &why);
    if (!ini) {
        if (error) *error = why;
        return std::nullopt;
    }
    // Text keys are copied first and are not validated.
    s.apply(*ini);
    // A public body line must read "inscrição;nome[;cnpj]".
    for (int i = 1; i <= 9; ++i) {
        const auto line =
            ini->value(QStringLiteral("OrgaosPublicos"), QStringLiteral("Orgao%1").arg(i));
        if (!line) continue;
        const QStringList parts = line->split(QLatin1Char(';'));
        bool ok = false;
        const int insc = parts.value(0).trimmed().toInt(&ok);
        // "123;Nome" and "123;Nome;cnpj" pass, while "abc;Nome", "123; ;x" and four fields all
        // fail.
        if (!ok || parts.size() < 2 || parts.size() > 3 || parts[1].trimmed().isEmpty()) {
            if (error)
                *error =
                    QStringLiteral("[OrgaosPublicos] Orgao%1: esperado \"inscrição;nome[;cnpj]\"")
                        .arg(i);
            return std::nullopt;
        }
        // With only two fields, parts.value(2) gives an empty third field.
        s.publicBodies[i - 1] = {insc, parts[1].trimmed(), parts.value(2).trimmed()};
    }
    // ok is reused, and each toInt below sets it again.
    bool ok = true;
    if (auto port = ini->value(QStringLiteral("Recepcao"), QStringLiteral("Porta"))) {
        // Ports must lie between 1 and 65535, so "0" and "65536" are rejected.
        s.receptionPort = port->toInt(&ok);
        if (!ok || s.receptionPort <= 0 || s.receptionPort > 65535) {
            if (error) *error = QStringLiteral("[Recepcao] Porta inválida: %1").arg(*port);
            return std::nullopt;
        }
    }
    if (auto wait = ini->value(QStringLiteral("Recepcao"), QStringLiteral("Espera"))) {
        s.receptionWaitMs = wait->toInt(&ok);
        if (!ok || s.receptionWaitMs <= 0) {
            if (error) *error = QStringLiteral("[Recepcao] Espera inválida: %1").arg(*wait);
            return std::nullopt;
        }
    }
    if (auto wait = ini->value(QStringLiteral("BancoDeDados"), QStringLiteral("EsperaBloqueio"))) {
        // Unlike the other waits, a lock wait of zero is accepted; only negative values fail.
        s.lockWaitMs = wait->toInt(&ok);
        if (!ok || s.lockWaitMs < 0) {
            if (error)
                *error = QStringLiteral("[BancoDeDados] EsperaBloqueio inválida: %1").arg(*wait);
            return std::nullopt;
        }
    }
    if (auto port = ini->value(QStringLiteral("Atualizacao"), QStringLiteral("Porta"))) {
        s.updatePort = port->toInt(&ok);
        if (!ok || s.updatePort <= 0 || s.updatePort > 65535) {
            if (error) *error = QStringLiteral("[Atualizacao] Porta inválida: %1").arg(*port);
            return std::nullopt;
        }
    }
    if (auto wait = ini->value(QStringLiteral("Atualizacao"), QStringLiteral("Espera"))) {
        s.updateWaitMs = wait->toInt(&ok);
        if (!ok || s.updateWaitMs <= 0) {
            if (error) *error = QStringLiteral("[Atualizacao] Espera inválida: %1").arg(*wait);
            return std::nullopt;
        }
    }
    return s;
}

// Each key falls back to its current value, so keys missing from the file keep the defaults.
void Settings::apply(const IniFile& ini) {
    receptionHost =
        ini.value(QStringLiteral("Recepcao"), QStringLiteral("Endereco"), receptionHost);
    supportEmail = ini.value(QStringLiteral("Suporte"), QStringLiteral("EMail"), supportEmail);
    supportPhone = ini.value(QStringLiteral("Suporte"), QStringLiteral("Telefone"), supportPhone);
    authorityWebsite =
        ini.value(QStringLiteral("Prefeitura"), QStringLiteral("Site"), authorityWebsite);
    envelopePassPhrase =
        ini.value(QStringLiteral("Envelope"), QStringLiteral("Senha"), envelopePassPhrase);
    updateHost = ini.value(QStringLiteral("Atualizacao"), QStringLiteral("Endereco"), updateHost);
    updateUser = ini.value(QStringLiteral("Atualizacao"), QStringLiteral("Usuario"), updateUser);
    updateSecret = ini.value(QStringLiteral("Atualizacao"), QStringLiteral("Senha"), updateSecret);
}

}  // namespace vardo
