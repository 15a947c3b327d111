import { render } from 'preact';
import '../styles/app.css';
import { AppRouter, windowKind } from './router';

const kind = windowKind(window.location.search);
try {
  if (kind === 'connected-indicator') document.documentElement.classList.add('indicator-window');
} catch {
  // Marking is cosmetic; a failure must not stop the page.
}
render(<AppRouter kind={kind} />, document.getElementById('root')!);
