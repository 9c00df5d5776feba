// Which content answers a message: a command (exact), a custom API by its matching rule
// (exact, exact with a parameter form, or substring), or nothing.

export const PARAM_KEYS = ['first_param', 'second_param', 'third_param', 'fourth_param',
  'fifth_param', 'sixth_param'];

export function formFields(api) {
  return (api.form_items || [])
    .filter((f) => f.status === 1 && f.param_name && f.param_index >= 1 && f.param_index <= 6)
    .sort((a, b) => a.param_index - b.param_index);
}

export function findAnswer(text, commands, apis) {
  const command = commands.find((c) => c.command === text);
  if (command) return { type: 'command', command };
  const exact = apis.find((a) => a.command === text && a.matching_rule !== 'SubstringMatching');
  if (exact) {
    const withForm = exact.matching_rule === 'ExactMatchWithParam' && formFields(exact).length > 0;
    return { type: withForm ? 'form' : 'api', api: exact };
  }
  const sub = apis.find((a) => a.matching_rule === 'SubstringMatching' && a.command &&
    text.includes(a.command));
  if (sub) return { type: 'api', api: sub };
  return { type: 'none' };
}

// The six parameters of the execution request from the form's values, by slot number.
export function paramsFrom(fields, values) {
  const params = {};
  for (const f of fields) params[PARAM_KEYS[f.param_index - 1]] = values[f.param_index] ?? '';
  return params;
}
