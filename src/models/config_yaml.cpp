/*
 * Converts between YAML text and JSON values, going through the plain-value loader only when
 * reading.
 */
#include "models/config_yaml.h"

#include "util/plain.h"
#include "util/yaml_loader.h"
#include "util/yaml_writer.h"

namespace kolven::models {

Json loadYamlJson(const QString& text)
{
    return util::plainToJson(util::loadPlainYaml(text));
}

QString writeYamlJson(const Json& value)
{
    return util::writeYaml(value);
}

} // namespace kolven::models
