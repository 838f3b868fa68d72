#pragma once
// The Russian words of the review's messages for what the LAS table tells
// in English: why a file was passed over, and what was wrong in its data.
#include "Logsheaf10Damage.h"

#include <QString>

namespace LasPlugin {

// The reason of a file's failure in Russian; a text the table does not
// raise (the plug-in's own, the system's) as it stands.
QString ReasonText(const QString& message);
// What a file read with damage lost or read otherwise, each kind with its
// first line numbers and a count ("строки 12, 15 и ещё 3: ...").
QString DamageReason(const TLASDataDamage& damage);

}  // namespace LasPlugin
