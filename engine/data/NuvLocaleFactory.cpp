/*
 * Registers one instancer per language when built, then makes locales on demand: Create finds the
 * instancer for a code and lets it build a new object, giving null when the code has none.
 */
#include "NuvLocaleFactory.h"

NuvLocaleFactory::NuvLocaleFactory(int heap) {
    (void)heap;
    // Each key repeats the code its class passes to Set, so change the two together. The results
    // go unchecked, as twelve entries fit the table's limit of 49.
    AddInstancer("nl", new NuvLocaleInstancer<NuvLocaleDutch>());
    AddInstancer("uk", new NuvLocaleInstancer<NuvLocaleEnglishUK>());
    AddInstancer("us", new NuvLocaleInstancer<NuvLocaleEnglishUS>());
    AddInstancer("fr", new NuvLocaleInstancer<NuvLocaleFrench>());
    AddInstancer("fc", new NuvLocaleInstancer<NuvLocaleFrenchCanadian>());
    AddInstancer("de", new NuvLocaleInstancer<NuvLocaleGerman>());
    AddInstancer("it", new NuvLocaleInstancer<NuvLocaleItalian>());
    AddInstancer("ja", new NuvLocaleInstancer<NuvLocaleJapanese>());
    AddInstancer("pr", new NuvLocaleInstancer<NuvLocalePortuguese>());
    AddInstancer("sp", new NuvLocaleInstancer<NuvLocaleSpanish>());
    AddInstancer("sv", new NuvLocaleInstancer<NuvLocaleSwedish>());
    AddInstancer("zh", new NuvLocaleInstancer<NuvLocaleSimplifiedChinese>());
}

NuvLocaleFactory::~NuvLocaleFactory() = default;

bool NuvLocaleFactory::AddInstancer(const char* code, NuvInstancer<NuvLocaleInterface>* instancer) {
    return RegisterInstancer(code, instancer);
}

NuvLocaleInterface* NuvLocaleFactory::Create(int heap, const char* code, const char* parameters) {
    NuvInstancer<NuvLocaleInterface>* instancer = FindInstancer(code);
    if (!instancer) return nullptr;
    // Null and empty parameters both take the default path.
    if (parameters && parameters[0]) return instancer->Instance(heap, 0, parameters);
    return instancer->InstanceDefault(heap);
}
