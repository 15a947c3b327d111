const digitsOf = (text: string) => text.replace(/\D/g, '');

// Three groups of three, as helpers read the ID out over the phone; digits
// past the ninth are not part of an ID.
export function formatSessionId(text: string): string {
  const digits = digitsOf(text);
  return [digits.slice(0, 3), digits.slice(3, 6), digits.slice(6, 9)].filter(Boolean).join(' ');
}

// Groups of three from the left; a PIN without any digit is shown as it came.
export function formatPin(text: string): string {
  const digits = digitsOf(text);
  if (!digits) return text;
  return digits.match(/\d{1,3}/g)!.join(' ');
}
