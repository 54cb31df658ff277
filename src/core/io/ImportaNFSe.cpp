/*
 * Reads electronic service invoices (NFS-e) of the national XML layout and enters them as
 * documents of a bookkeeping's services-provided frame. LeArquivoNFSe streams each file into flat
 * records that map a path to its text, one record per NFSe or evento element. Nota turns an
 * invoice record into a NotaNFSe that keeps its first problem, and Evento turns an event record
 * into a cancelled key or a refusal. ImportaNFSe reads every file first and collects the cancelled
 * keys, then appends each acceptable invoice through the frame's Dataset and rules inside one
 * transaction, with one report line per invoice, failed file or refused event. FrameDeNFSe and
 * EscrituracaoDeNFSe pick the frame and the bookkeeping, and ImportaNFSeNaTela is the screen's
 * entry point.
 */
#include "io/ImportaNFSe.h"

#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "declaration/DeclarationList.h"
#include "entry/RulesRegistry.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"
#include "rules/DocumentosFiscais.h"
#include "rules/ListaDeErros.h"
#include "rules/ServPrestRules.h"
#include "rules/Validacoes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QXmlStreamReader>

#include <map>
#include <memory>
#include <set>

namespace vardo {

// LeArquivoNFSe compares each element's namespaceUri with this text exactly; an element of any
// other namespace is skipped together with everything below it.
const char* const kNamespaceNFSe = "http://www.sped.fazenda.gov.br/nfse";

namespace {

// The kind of document an electronic invoice is entered as (list DOCFISCAUT):
// it needs no series and no authorisation, and is tested for repetition.
const QString kEspecieNFSe = QString::number(EspecieDoc::NFSE);

// The elements of one NFSe or evento element, each by its path below it
// ("infNFSe/nNFSe"), attributes after "@" ("infNFSe@Id"); the text trimmed.
struct Registro {
    // Either "NFSe" or "evento"; LeArquivoNFSe uses it to send the record to Nota or to Evento.
    QString raiz;
    // Keyed by path relative to the root element, which is not part of the path. An element or
    // attribute that repeats at the same path overwrites the earlier one, so the last occurrence
    // wins.
    std::map<QString, QString> campos;

    // Tells an absent element from one that is present but empty, so Nota can report "falta" for
    // the first and "valor inválido" for the second.
    bool tem(const QString& caminho) const { return campos.count(caminho) > 0; }
    // An absent path gives an empty string, the same as an empty element.
    QString valor(const QString& caminho) const {
        const auto it = campos.find(caminho);
        return it == campos.end() ? QString() : it->second;
    }
};

// The paths of the invoice and of the declaration of service it carries.
const QString kInf = QStringLiteral("infNFSe/");
// The declaration sits inside the invoice, so every kDps path also starts with kInf.
const QString kDps = QStringLiteral("infNFSe/DPS/infDPS/");
// The event request's children sit here; Evento reads the event type from the name of one of them.
const QString kPedido = QStringLiteral("infEvento/pedRegEvento/infPedReg/");

// Cancellation by the issuer, and cancellation because another invoice replaced it.
const QStringList kEventosCancelamento = {QStringLiteral("e101101"), QStringLiteral("e105102")};

// Message for a required element that is absent; oQueE is UTF-8 text saying what the element
// holds.
QString Falta(const QString& elemento, const char* oQueE) {
    return QStringLiteral("falta o elemento %1 (%2)").arg(elemento, QString::fromUtf8(oQueE));
}

// Message for an element that is present but whose text fails its format check; the text is quoted
// as read.
QString Invalido(const QString& elemento, const QString& texto) {
    return QStringLiteral("valor inválido no elemento %1: \"%2\"").arg(elemento, texto);
}

// The local name of a path's last element.
QString Elemento(const QString& caminho) {
    // Section -1 is the last segment: "infNFSe/DPS/infDPS/dCompet" gives "dCompet".
    return caminho.section(QLatin1Char('/'), -1);
}

// A decimal of the layout ("1000.00") as a person types it ("1000,00");
// empty when it is no unsigned decimal.
QString Decimal(const QString& texto) {
    // From 1 to 15 integer digits and up to 4 decimals, with no sign, exponent or trailing dot.
    // "1000.00" gives "1000,00", while "-5", "1e3" and "1000." give empty.
    static const QRegularExpression forma(QStringLiteral("^[0-9]{1,15}(\\.[0-9]{1,4})?$"));
    if (!forma.match(texto).hasMatch()) return {};
    return QString(texto).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The CNPJ or CPF under an element (prest, toma, interm); empty when neither.
QString Identificacao(const Registro& r, const QString& pai) {
    // CNPJ is tried before CPF; a CNPJ element that is present but empty falls through to CPF.
    for (const char* e : {"CNPJ", "CPF"})
        if (const QString v = r.valor(pai + QLatin1String(e)); !v.isEmpty()) return v;
    return {};
}

// Every check runs even after one fails, so the fields read are still filled for the report.
NotaNFSe Nota(const Registro& r) {
    NotaNFSe n;
    // Each check fills `recusa` once: the first problem is the one told.
    auto recusa = [&n](const QString& why) {
        // A later problem never overwrites the first one.
        if (n.recusa.isEmpty()) n.recusa = why;
    };
    // The Id attribute of infNFSe with its leading "NFS" removed, so "NFS123" becomes "123". This
    // is the key that cancellation events name.
    n.chave = r.valor(QStringLiteral("infNFSe@Id"));
    if (n.chave.startsWith(QLatin1String("NFS"))) n.chave = n.chave.mid(3);

    // The invoice number must be 1 to 15 digits.
    static const QRegularExpression digitos(QStringLiteral("^[0-9]{1,15}$"));
    const QString numero = kInf + QStringLiteral("nNFSe");
    n.numero = r.valor(numero);
    if (!r.tem(numero))
        recusa(Falta(Elemento(numero), "número da NFS-e"));
    else if (!digitos.match(n.numero).hasMatch())
        recusa(Invalido(Elemento(numero), n.numero));

    // The day the service began, which fixes the competence its tax belongs to.
    const QString competencia = kDps + QStringLiteral("dCompet");
    // The size test accepts only the ten-character yyyy-MM-dd form. A valid date is stored in the
    // dd/MM/yyyy form a person types.
    const QDate data = QDate::fromString(r.valor(competencia), Qt::ISODate);
    if (!r.tem(competencia))
        recusa(Falta(Elemento(competencia), "data de competência"));
    else if (!data.isValid() || r.valor(competencia).size() != 10)
        recusa(Invalido(Elemento(competencia), r.valor(competencia)));
    else
        n.data = data.toString(QStringLiteral("dd/MM/yyyy"));

    // Required: absent means "falta", and anything that is not a layout decimal means "valor
    // inválido".
    const QString servico = kDps + QStringLiteral("valores/vServPrest/vServ");
    n.valor = Decimal(r.valor(servico));
    if (!r.tem(servico))
        recusa(Falta(Elemento(servico), "valor do serviço"));
    else if (n.valor.isEmpty())
        recusa(Invalido(Elemento(servico), r.valor(servico)));

    // The rate the national system applied, else the one the issuer gave.
    for (const QString& aliquota : {kInf + QStringLiteral("valores/pAliqAplic"),
                                    kDps + QStringLiteral("valores/trib/tribMun/pAliq")}) {
        // The first path present decides, even when its text is invalid. When neither path is
        // present the rate stays empty and the invoice is not refused for it.
        if (!r.tem(aliquota)) continue;
        n.aliquota = Decimal(r.valor(aliquota));
        if (n.aliquota.isEmpty()) recusa(Invalido(Elemento(aliquota), r.valor(aliquota)));
        break;
    }

    // 1 not retained, 2 retained by the taker, 3 by the intermediary.
    const QString retencao = kDps + QStringLiteral("valores/trib/tribMun/tpRetISSQN");
    const QString tipoRetencao = r.valor(retencao);
    // Only "1", "2" or "3" is accepted; any other text is refused.
    if (!r.tem(retencao)) {
        recusa(Falta(Elemento(retencao), "retenção do ISSQN"));
    } else if (tipoRetencao == QLatin1String("2") || tipoRetencao == QLatin1String("3")) {
        // The retained tax amount is required only when someone other than the provider retained
        // it.
        const QString imposto = kInf + QStringLiteral("valores/vISSQN");
        n.retido = Decimal(r.valor(imposto));
        if (!r.tem(imposto))
            recusa(Falta(Elemento(imposto), "valor do ISSQN retido"));
        else if (n.retido.isEmpty())
            recusa(Invalido(Elemento(imposto), r.valor(imposto)));
        // For 2 the taker's CNPJ/CPF is taken, for 3 the intermediary's. It may come out empty
        // without any refusal.
        n.substituto = Identificacao(
            r, kDps + (tipoRetencao == QLatin1String("2") ? QStringLiteral("toma/")
                                                          : QStringLiteral("interm/")));
    } else if (tipoRetencao != QLatin1String("1")) {
        recusa(Invalido(Elemento(retencao), tipoRetencao));
    }

    // The provider's CNPJ/CPF is required; ImportaNFSe later compares it with the declarant's own.
    n.prestador = Identificacao(r, kDps + QStringLiteral("prest/"));
    if (n.prestador.isEmpty()) recusa(Falta(QStringLiteral("prest/CNPJ"), "CNPJ/CPF do prestador"));
    // This only flags the invoice. ImportaNFSe turns the flag into a refusal after checking
    // recusa.
    n.homologacao = r.valor(kDps + QStringLiteral("tpAmb")) == QLatin1String("2");
    return n;
}

// A registered event: the key of the invoice it cancels, or why it is none.
void Evento(const Registro& r, ArquivoNFSe& arquivo) {
    // The type is the name of a direct child of infPedReg that starts with "e"; the '/' test
    // excludes deeper elements. If several match, the last in the map's key order is taken.
    QString tipo;
    for (const auto& [caminho, texto] : r.campos)
        if (caminho.startsWith(kPedido + QLatin1Char('e')) &&
            !caminho.mid(kPedido.size()).contains(QLatin1Char('/')))
            tipo = caminho.mid(kPedido.size());
    // Any event other than these two cancellations is told in eventosRecusados and adds no key.
    if (!kEventosCancelamento.contains(tipo)) {
        arquivo.eventosRecusados << QStringLiteral("evento %1 não é de cancelamento de NFS-e")
                                        .arg(tipo.isEmpty() ? QStringLiteral("sem tipo") : tipo);
        return;
    }
    // An empty key refuses the event, so cancelamentos never holds an empty key.
    const QString chave = r.valor(kPedido + QStringLiteral("chNFSe"));
    if (chave.isEmpty())
        arquivo.eventosRecusados << Falta(QStringLiteral("chNFSe"), "chave da NFS-e cancelada");
    else
        arquivo.cancelamentos << chave;
}

// A folder gives the names of its files matching *.xml, sorted by name, without entering
// subfolders. Rejeitar throws a Rejection, so an empty folder or a missing path ends the run
// before anything is read.
QStringList ArquivosDe(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        QStringList arquivos;
        const QDir pasta(path);
        for (const QString& nome :
             pasta.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
            arquivos << pasta.filePath(nome);
        if (arquivos.isEmpty())
            Rejeitar(QStringLiteral("A pasta %1 não tem nenhum arquivo .xml.").arg(path));
        return arquivos;
    }
    if (!info.isFile()) Rejeitar(QStringLiteral("O arquivo ou a pasta %1 não existe.").arg(path));
    return {path};
}

// The wait cursor for as long as the run lasts, whichever way it ends.
struct Ocupado {
    // The destructor clears the busy state however the scope is left, including by a thrown
    // Rejection.
    explicit Ocupado(Interaction& ui) : ui(ui) { ui.busy(true); }
    ~Ocupado() { ui.busy(false); }
    Interaction& ui;
};

}  // namespace

// Rejeitar throws, so a file that cannot be opened goes no further.
ArquivoNFSe LeArquivoNFSe(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Rejeitar(QStringLiteral("não foi possível abrir o arquivo"));
    const QString ns = QLatin1String(kNamespaceNFSe);
    std::vector<Registro> registros;
    // True while a root NFSe or evento element is open. Only then are paths and text collected.
    bool dentro = false;
    QStringList caminho;  // below the open NFSe or evento element
    QStringList textos;   // the text of each element of the path
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                // Compared against the NFS-e namespace for the root check and for every element
                // below it.
                const bool nosso = xml.namespaceUri() == ns;
                if (!dentro) {
                    // Any NFSe or evento element met outside an open one starts a new record, so a
                    // file that wraps several invoices or events yields several records. The
                    // root's own attributes are not stored.
                    if (nosso && (xml.name() == u"NFSe" || xml.name() == u"evento")) {
                        registros.push_back({xml.name().toString(), {}});
                        dentro = true;
                    }
                    break;
                }
                // The signature and anything else of another namespace.
                if (!nosso) {
                    // skipCurrentElement reads through the element's end, so its EndElement never
                    // reaches the switch and caminho stays balanced. The XML signature is dropped
                    // this way.
                    xml.skipCurrentElement();
                    break;
                }
                caminho << xml.name().toString();
                textos << QString();
                // An attribute key is the element's path, "@" and the name, for example
                // "infNFSe@Id".
                const QString aqui = caminho.join(QLatin1Char('/'));
                for (const QXmlStreamAttribute& a : xml.attributes())
                    registros.back().campos[aqui + QLatin1Char('@') + a.name().toString()] =
                        a.value().toString().trimmed();
                break;
            }
            case QXmlStreamReader::Characters:
                // Text goes only to the innermost open element. Text lying between a parent's
                // children is added to the parent.
                if (dentro && !textos.isEmpty()) textos.last() += xml.text();
                break;
            case QXmlStreamReader::EndElement:
                if (!dentro) break;
                // An empty path at an end tag means the root itself has closed.
                if (caminho.isEmpty()) {
                    dentro = false;
                    break;
                }
                // The element's value is all its text concatenated and then trimmed.
                registros.back().campos[caminho.join(QLatin1Char('/'))] = textos.last().trimmed();
                caminho.removeLast();
                textos.removeLast();
                break;
            default:
                break;
        }
    }
    // A truncated or malformed file makes the reader stop with an error, reported with the line
    // where parsing stopped.
    if (xml.hasError())
        Rejeitar(QStringLiteral("não é um XML válido ou está incompleto (erro na linha %1)")
                     .arg(xml.lineNumber()));
    // A well-formed file with no NFSe or evento element of the namespace is refused as a whole.
    if (registros.empty())
        Rejeitar(
            QStringLiteral("não é uma NFS-e do padrão nacional (elemento NFSe de %1)").arg(ns));
    ArquivoNFSe arquivo;
    // Records are handled in document order, so notas keeps the order of the file.
    for (const Registro& r : registros) {
        if (r.raiz == QLatin1String("NFSe"))
            arquivo.notas.push_back(Nota(r));
        else
            Evento(r, arquivo);
    }
    return arquivo;
}

// Counts the lines entered, whether entered as cancelled or not.
int RelatorioNFSe::lancadas() const {
    int n = 0;
    for (const Linha& l : linhas) n += l.lancada ? 1 : 0;
    return n;
}

// Everything not entered counts as refused, including lines for unreadable files, refused events
// and unmatched cancellations.
int RelatorioNFSe::recusadas() const {
    return int(linhas.size()) - lancadas();
}

// One text line per report line. An empty numero marks a file or event line, since ImportaNFSe
// gives every invoice a number, "sem número" when it lacks one. "como cancelada" appears only on
// entered invoices.
QString RelatorioNFSe::texto() const {
    QString t;
    for (const Linha& l : linhas) {
        t += l.arquivo + QStringLiteral(": ");
        if (l.numero.isEmpty())
            t += QStringLiteral("recusado: ") + l.motivo;
        else if (l.lancada)
            t += QStringLiteral("NFS-e %1 lançada%2")
                     .arg(l.numero, l.cancelada ? QStringLiteral(" como cancelada") : QString());
        else
            t += QStringLiteral("NFS-e %1 recusada: %2").arg(l.numero, l.motivo);
        t += QLatin1Char('\n');
    }
    // The summary line comes last, after every file, invoice and event line.
    t += QStringLiteral("Total: %1 lançada(s), %2 recusada(s).").arg(lancadas()).arg(recusadas());
    return t;
}

// The bookkeeping's situation, trimmed, together with its type, sequence and competence decides
// which tabs EntryTabCodes offers. The first tab that is either services-provided frame wins.
const EntryFrameDef& FrameDeNFSe(Database& db, const BookkeepingKey& key) {
    const QString state =
        db.scalar(QStringLiteral("select escSituacao from Escrit where ") + key.condition())
            .toString()
            .trimmed();
    for (int tela : EntryTabCodes(key.tipoEsc, key.seq, key.compet, state))
        if (tela == Tela::ServPrest || tela == Tela::SrvPrestSemImp) return *EntryFrameByCode(tela);
    // Rejeitar throws, so control never falls off the end of this function.
    Rejeitar(QStringLiteral("A escrituração do tipo %1 não tem a pasta \"Serviços Prestados\" "
                            "onde se lançam as NFS-e.")
                 .arg(key.tipoEsc));
}

// The bookkeepings are tried by type, then by sub-declaration number, and the first one
// FrameDeNFSe accepts is returned. Only Rejection is caught, so a DbError still propagates.
BookkeepingKey EscrituracaoDeNFSe(Database& db, const DeclarationKey& key) {
    QSqlQuery q = db.exec(QStringLiteral("select escTipoEsc, escNumSubDecl from Escrit where ") +
                          key.condition() + QStringLiteral(" order by escTipoEsc, escNumSubDecl"));
    std::vector<BookkeepingKey> escrituracoes;
    while (q.next())
        escrituracoes.push_back(
            {key.inscMun, key.compet, key.seq, q.value(0).toInt(), q.value(1).toInt()});
    for (const BookkeepingKey& e : escrituracoes) {
        try {
            FrameDeNFSe(db, e);
            return e;
        } catch (const Rejection&) {
            // Not this one: the next type may show the tab.
        }
    }
    // An empty result means the declaration has no bookkeeping at all, which is told differently
    // from having bookkeepings without the tab.
    Rejeitar(escrituracoes.empty()
                 ? QStringLiteral("Declaração não encontrada.")
                 : QStringLiteral("A declaração não tem escrituração com a pasta \"Serviços "
                                  "Prestados\" onde se lançam as NFS-e."));
}

// The editable check, the frame and the file list each throw before the busy cursor is set, so
// those refusals happen with no wait state.
RelatorioNFSe ImportaNFSe(Database& db, Interaction& ui, const BookkeepingKey& key,
                          const QString& path) {
    ExigeEditavel(db, key);
    const EntryFrameDef& def = FrameDeNFSe(db, key);
    const QStringList arquivos = ArquivosDe(path);
    const Ocupado ocupado(ui);
    // The declarant's CNPJ/CPF reduced to digits; each invoice's provider is compared with it in
    // the same digits-only form.
    const QString proprio = SoNumeros(
        db.scalar(QStringLiteral("select ctrCNPJCPF from CadContrib where ctrInscMun = %1")
                      .arg(key.inscMun))
            .toString());

    // Every file is read before anything is entered: a cancellation may come
    // in a file after its invoice's.
    struct Lida {
        QString arquivo;
        ArquivoNFSe conteudo;
        QString recusa;
    };
    std::vector<Lida> lidas;
    std::set<QString> canceladas;
    // A file that fails to read still gets a Lida with empty contents and its message, so it keeps
    // its place in the report.
    for (const QString& a : arquivos) {
        Lida l{QFileInfo(a).fileName(), {}, {}};
        try {
            l.conteudo = LeArquivoNFSe(a);
        } catch (const Rejection& r) {
            l.recusa = r.message();
        }
        // Keys are gathered from every file before any entry, so an invoice is marked cancelled
        // whatever the order of the files.
        for (const QString& chave : l.conteudo.cancelamentos) canceladas.insert(chave);
        lidas.push_back(std::move(l));
    }

    RelatorioNFSe relatorio;
    std::set<QString> lidasChaves;
    int total = 0;
    // The progress total counts invoices only; files and events do not move the progress bar.
    for (const Lida& l : lidas) total += int(l.conteudo.notas.size());

    Transaction tx(db);
    // Invoices start from nothing a person typed before, nor leave their
    // values for the next document typed.
    UltimoDocumento nenhum;
    Dataset ds(db, QLatin1String(def.table));
    // The same rules as on the screen are attached. Only ServPrestRules receives the empty
    // previous document.
    const std::unique_ptr<DatasetRules> rules = AttachFrameRules(def, ds, ui, key);
    if (auto* servicos = dynamic_cast<ServPrestRules*>(rules.get()))
        servicos->setUltimoDocumento(nenhum);
    ds.open();
    // Only the columns the screen shows are typed (no rate without own tax).
    auto digita = [&](const char* column, const QString& text) {
        // A column the frame's definition does not show is skipped, for example the rate when
        // there is no own tax.
        if (def.columnOf(QLatin1String(column)) >= 0) ds.setText(QLatin1String(column), text);
    };
    int feitas = 0;
    for (const Lida& l : lidas) {
        if (!l.recusa.isEmpty())
            relatorio.linhas.push_back({l.arquivo, {}, false, false, l.recusa});
        for (const QString& why : l.conteudo.eventosRecusados)
            relatorio.linhas.push_back({l.arquivo, {}, false, false, why});
        for (const NotaNFSe& n : l.conteudo.notas) {
            ui.progress(QStringLiteral("Importando NFS-e..."), ++feitas, total);
            // The line starts with the invoice's own refusal, if it has one, as its reason.
            RelatorioNFSe::Linha linha{l.arquivo, n.numero, false, false, n.recusa};
            // The key is recorded even for a refused invoice, so its cancellation is not later
            // reported as unmatched.
            if (!n.chave.isEmpty()) lidasChaves.insert(n.chave);
            // The flag is set even on refused invoices, but texto shows it only for entered ones.
            linha.cancelada = canceladas.count(n.chave) > 0;
            if (linha.numero.isEmpty()) linha.numero = QStringLiteral("sem número");
            // The checks run in order: the invoice's own problem, then the test environment, then
            // another provider. The first one that applies is the reason shown.
            if (linha.motivo.isEmpty() && n.homologacao)
                linha.motivo = QStringLiteral("NFS-e emitida no ambiente de testes (tpAmb 2)");
            if (linha.motivo.isEmpty() && SoNumeros(n.prestador) != proprio)
                linha.motivo =
                    QStringLiteral("NFS-e de outro prestador (CNPJ/CPF %1); o do declarante é %2")
                        .arg(FormataCNPJCPF(n.prestador), FormataCNPJCPF(proprio));
            if (linha.motivo.isEmpty()) {
                try {
                    // The columns are filled in the order a person would type them, each through
                    // setText so the frame's rules react to every field.
                    ds.append();
                    digita("svpDtDoc", n.data);
                    digita("svpEspDoc", kEspecieNFSe);
                    digita("svpSerDoc", QString());
                    digita("svpNumDoc", n.numero);
                    // A cancelled invoice gets only the cancellation mark and no amounts, rate or
                    // taker.
                    if (linha.cancelada) {
                        // As a person marks it: the amounts and the taker go.
                        digita("svpDocCanc", QStringLiteral("S"));
                    } else {
                        digita("svpDocCanc", QStringLiteral("N"));
                        digita("svpValServ", n.valor);
                        digita("svpImpAliq", n.aliquota);
                        // Nothing retained: the substitution columns stay as a
                        // new document has them.
                        if (!n.retido.isEmpty()) {
                            digita("svpCNPJCPFTom", n.substituto);
                            digita("svpSTValor", n.retido);
                        }
                    }
                    // post applies the rules and may throw a Rejection. forgetRows stops the
                    // dataset from keeping each posted row.
                    ds.post();
                    ds.forgetRows();
                    linha.lancada = true;
                } catch (const Rejection& r) {
                    // The refused new row is discarded and the rules' message becomes the reason.
                    ds.cancel();
                    linha.motivo = r.message();
                }
            }
            relatorio.linhas.push_back(linha);
        }
    }
    // A cancellation whose invoice this run did not read has nothing to cancel here.
    for (const Lida& l : lidas)
        for (const QString& chave : l.conteudo.cancelamentos)
            if (!lidasChaves.count(chave))
                relatorio.linhas.push_back(
                    {l.arquivo,
                     {},
                     false,
                     false,
                     QStringLiteral("cancelamento da NFS-e de chave %1, que não está entre os "
                                    "arquivos lidos; cancele o documento na tela")
                         .arg(chave)});
    // Nothing is stored until this commit; the refusals are already in the report.
    tx.commit();
    return relatorio;
}

FrameOutcome ImportaNFSeNaTela(const FrameContext& ctx) {
    // The action does nothing on a read-only screen or where no file chooser is available.
    if (!ctx.editable || !ctx.chooseFile) return {};
    // The folder question is asked only when a folder chooser exists; otherwise a single file is
    // chosen.
    const bool pasta =
        ctx.chooseFolder &&
        ctx.ui.confirm(QStringLiteral("Importar as NFS-e de todos os arquivos XML de uma pasta?\n"
                                      "Sim: escolher a pasta. Não: escolher um arquivo."));
    const std::optional<QString> escolhido = pasta ? ctx.chooseFolder() : ctx.chooseFile();
    // A cancelled or empty choice ends the action without running the import.
    if (!escolhido || escolhido->isEmpty()) return {};
    const RelatorioNFSe relatorio = ImportaNFSe(ctx.session.db(), ctx.ui, ctx.key, *escolhido);
    ctx.ui.inform(relatorio.texto());
    // stored tells the screen to reload only when at least one invoice was entered.
    return {.stored = relatorio.lancadas() > 0};
}

}  // namespace vardo
