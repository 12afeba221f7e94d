#pragma once

#include "ImportOptions.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// What an import with given options will do, found before anything is written.
struct ImportPlan {
    struct Report {
        int packageId = 0;
        QString name;
        QString action;            // "add", "overwrite" or "refused"
        int destinationId = 0;     // the report it overwrites (or that holds it back); 0 with "add"
        bool binned = false;       // that report lies in the recycle bin
        QString replaces;          // its name, when it is not the package report's
        int destinationCategory = 0; // with "add"
        QString folder;            // with "add" and the package's folders: their path under the category
        QString reason;            // with "refused"
        QStringList warnings;
    };
    // A data source, variable, macro category, macro, role, application or user.
    struct Item {
        int packageId = 0;
        QString name;
        QString action;        // "add" or "reuse" (the repository has it by name)
        int destinationId = 0; // with "reuse"
        QString note;
    };
    // A grant the run adds to or removes from a report (with the package's roles only).
    struct Grant {
        int packageId = 0; // the report's
        QString report;
        QString role;
        QString action; // "add" or "remove"
    };
    // A live report of the repository whose code the package does not hold: information only,
    // since a package may carry a selection.
    struct Leftover {
        int destinationId = 0;
        QString name;
        QString code;
    };
    QList<Report> reports;
    QList<Item> dataSources, variables, macroCategories, macros, roles, applications, users;
    QList<Grant> grants;
    QList<Leftover> notInPackage;
    // Every problem that keeps the import from running.
    QStringList problems;

    bool refused() const { return !problems.isEmpty(); }
    int count(const QString &action) const; // reports with that action
    // Whether the run would finish with warnings: a report refused or warned about.
    bool hasWarnings() const;
    // "overwrite (in the recycle bin)", "add", ...: the action as people read it.
    static QString actionText(const Report &report);
};

// Reads the package named in options and the connected destination; writes to neither.
// Throws AppError only when the destination cannot be read (a package it cannot take is a problem).
ImportPlan PlanImport(const QSqlDatabase &destination, const ImportOptions &options);
