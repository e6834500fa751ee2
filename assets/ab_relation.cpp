/*
 * Keeps two name lists through a pair of shared helpers, so dependences and references follow the
 * same rules.
 */
#include "assets/ab_relation.hpp"

#include <algorithm>

namespace ABTools {
namespace {

// A linear search keeps the insertion order, which a set would lose.
void add_once(std::vector<std::string>& list, std::string const& name)
{
    if (std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

// True when the list is empty afterwards.
bool remove_from(std::vector<std::string>& list, std::string const& name)
{
    // Erases the first match only, which is enough while names enter through add_once.
    if (auto it = std::find(list.begin(), list.end(), name); it != list.end())
        list.erase(it);
    return list.size() < 1;
}

} // namespace

ABRelation::ABRelation(std::string abName) : _ABName(std::move(abName)) {}

void ABRelation::AddDependence(std::string const& abName) { add_once(_LisAllDependenceAB, abName); }
bool ABRelation::RemoveDependence(std::string const& abName) { return remove_from(_LisAllDependenceAB, abName); }
void ABRelation::AddReference(std::string const& abName) { add_once(_LisALLReferenceAB, abName); }
bool ABRelation::RemoveReference(std::string const& abName) { return remove_from(_LisALLReferenceAB, abName); }

} // namespace ABTools
