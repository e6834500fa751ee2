#pragma once
// ABRelation: for one bundle, the bundles it depends on and the loaded
// bundles that depend on it, each in the order added and without duplicates.
// The remove operations tell whether the list has become empty. Main thread.
#include <string>
#include <vector>

namespace ABTools {

class ABRelation {
public:
    explicit ABRelation(std::string abName);

    void AddDependence(std::string const& abName);
    bool RemoveDependence(std::string const& abName);
    std::vector<std::string>& GetAllDependences() { return _LisAllDependenceAB; }
    void AddReference(std::string const& abName);
    bool RemoveReference(std::string const& abName);
    std::vector<std::string>& GetAllReference() { return _LisALLReferenceAB; }

    std::string _ABName;
    std::vector<std::string> _LisAllDependenceAB;
    std::vector<std::string> _LisALLReferenceAB;
};

} // namespace ABTools
