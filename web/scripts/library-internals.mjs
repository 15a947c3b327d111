// Member names that only i18next's and uqr's own code uses: their internal
// methods, fields and option names that no page passes. The build lets terser
// shorten them like local names. A name belongs here only if neither library
// ever spells it in a string (a lookup by a computed name could then miss
// it) and no source, test, harness or catalog of ours uses it; a test checks
// both against the installed libraries.
export const LIBRARY_INTERNALS = [
  // i18next
  'appendNamespaceToCIMode',
  'appendNamespaceToMissingKey',
  'applyPostProcessor',
  'contextSeparator',
  'defaultVariables',
  'extendTranslation',
  'forkResourceStore',
  'formatLanguageCode',
  'formatSeparator',
  'getFallbackCodes',
  'getLanguagePartFromCode',
  'getScriptPartFromCode',
  'getUsedParamsDetails',
  'hasLanguageSomeTranslations',
  'ignoreJSONStructure',
  'interpolationkey',
  'isLanguageChangingTo',
  'isSupportedCode',
  'isValidLookup',
  'maxParallelReads',
  'missingInterpolationHandler',
  'missingKeyNoValueFallbackToKey',
  'nestingOptionsSeparator',
  'nestingRegexp',
  'observers',
  'overloadTranslationOptionHandler',
  'parseMissingKeyHandler',
  'pluralRulesCache',
  'pluralSeparator',
  'readingCalls',
  'regExpQueue',
  'regexpUnescape',
  'returnedObjectHandler',
  'setFunctionModule',
  'setResolvedLanguage',
  'toResolveHierarchy',
  'useRawValueToEscape',
  'userDefinedKeySeparator',
  'userDefinedNsSeparator',
  'waitingReads',
  // uqr
  'drawFinderPattern',
  'drawFormatBits',
  'finderPenaltyAddHistory',
  'finderPenaltyCountPatterns',
  'finderPenaltyTerminateAndCount',
  'getAlignmentPatternPositions',
];

// The library files the names come from, below web/.
export const LIBRARY_FILES = ['node_modules/i18next/dist/esm/i18next.js', 'node_modules/uqr/dist/index.mjs'];
