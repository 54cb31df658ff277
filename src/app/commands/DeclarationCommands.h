#pragma once

#include <QStringList>
#include <QTextStream>

namespace vardo {

class Session;

// The commands over one monthly declaration: opening it, entering its
// documents, recalculating, verifying and preparing it, and its NFS-e values.
// Each runs on the opened program with arguments the dispatch has checked.

int NewDeclaration(Session& s, const QStringList& params, QTextStream& out);
int EntryAdd(Session& s, const QStringList& params, QTextStream& out);
int Recalc(Session& s, const QStringList& params, QTextStream& out);
int Verify(Session& s, const QStringList& params, QTextStream& out);
int Prepare(Session& s, const QStringList& params, QTextStream& out);
int NfseValues(Session& s, const QStringList& params, QTextStream& out);
// "&Importar Cupom " of the machines screen: INSCMUN COMPET SEQ FILE.
int ImportCoupons(Session& s, const QStringList& params, QTextStream& out);
// The NFS-e of an XML file or folder into the services-provided documents:
// INSCMUN COMPET SEQ [TIPO[/OBRA]] FILE|DIR.
int ImportNfse(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
