#pragma once

#include "cloud/CloudTypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace lumetra::cloud {

// The Dropbox-API-Arg header of a content call: the argument as JSON with every character outside
// ASCII (and DEL) written as \uXXXX, because an HTTP header carries ASCII only ("Café" would otherwise
// reach Dropbox as bytes it refuses).
QByteArray dropboxApiArg(const QJsonObject& arg);

// What the user reads for Dropbox's error_summary ("path/conflict/file/.."): a sentence, with the
// summary itself kept in brackets for a support question.
QString dropboxSummaryText(const QString& summary);

// The text for a failed call: the error_summary of a JSON error, Dropbox's plain-text reason for a
// malformed call, or the failure's own text (deadline, cap, no answer).
QString dropboxFailureText(const Failure& failure, const QByteArray& body);

} // namespace lumetra::cloud
