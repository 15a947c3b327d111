// The page's module script: the foundation starts the page, the page map
// picks the window's view.
import { startPage } from '../foundation/bootstrap';
import { AppRouter } from './pages';

startPage(<AppRouter />);
