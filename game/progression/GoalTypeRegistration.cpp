// The start-up registration of the goal resources and script classes.
#include "NuvLuaMethodPtr.h"
#include "NuvTypeRegistry.h"
#include "ProgressionDataFile.h"
#include "QirAchievement.h"
#include "QirAchievementsResource.h"
#include "QirGoal.h"
#include "QirGoalsResource.h"
#include "QirMicroGoalsResource.h"

namespace {
// Entries are parted by '|', and each holds a name, a type and a description parted by commas.
// Both goals resources share this text.
const char* const kGoalsSpec =
    "name*,String,The internal name of the resource|path*,String,The file path to the goals resource";
const char* const kAchievementsSpec =
    "name*,String,The internal name of the resource|path*,String,The file path to the achievements resource";
}  // namespace

void RegisterGoalTypes(NuvTypeRegistry* registry) {
    // The resource types do not depend on the registry argument, so they are registered before it
    // is tested. The instancers are created with new and handed over; no pointer to them is kept
    // here.
    RegisterProgressionResourceType(
        "QirMicroGoalsResource", "Microgoals resource",
        new ProgressionFileResourceInstancer<QirMicroGoalsResource>(0, "QirMicroGoalsResource", kGoalsSpec));
    RegisterProgressionResourceType(
        "QirGoalsResource", "Goals resource",
        new ProgressionFileResourceInstancer<QirGoalsResource>(0, "QirGoalsResource", kGoalsSpec));
    RegisterProgressionResourceType("QirAchievementsResource", "Achievements resource",
                                    new ProgressionFileResourceInstancer<QirAchievementsResource>(
                                        0, "QirAchievementsResource", kAchievementsSpec));

    // A null registry ends the work with the resource types in place but no script classes. The
    // three classes are bound together, so finding QirGoal shows that an earlier call did this.
    if (!registry || registry->FindType(QirGoal::GetStaticClassName())) return;
    // Bound to the virtual operations, so a type's own title is what scripts see.
    static NuvLuaConstObjectInvoker<QirGoal, NuvString> s_getTitle(&QirGoal::GetTitle);
    static NuvLuaConstObjectInvoker<QirGoal, NuvString> s_getProgressDescription(
        &QirGoal::GetProgressDescription);
    static NuvLuaConstObjectInvoker<QirGoal, bool> s_getCompleted(&QirGoal::GetCompleted);
    // The invokers are static because the binder receives their addresses, which must not point at
    // locals that end with this call.
    NuvLuaClassBinder::Begin<QirGoal>(registry, "NuvObject")
        .AddMethod("GetTitle", "string", "void", &s_getTitle, "")
        .AddMethod("GetProgressDescription", "string", "void", &s_getProgressDescription, "")
        .AddMethod("GetCompleted", "bool", "void", &s_getCompleted, "");
    // Both classes name QirGoal as their base and add no methods of their own.
    NuvLuaClassBinder::Begin<QirMicroGoal>(registry, "QirGoal");
    NuvLuaClassBinder::Begin<QirAchievement>(registry, "QirGoal");
}
